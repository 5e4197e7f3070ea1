import { Group } from 'react-konva';
import { isItemVisible } from '../model/groups';
import { resolvePageBackground } from '../model/pageHelpers';
import type { Page, PageBackground } from '../model/records';
import type { LoadedImageMap } from './images';
import { PageBackgroundNode } from './PageBackgroundNode';
import { fullRectForTrim } from './pageGeometry';
import { StaticPageContent } from './StaticPageContent';

export interface TrimmedPageViewProps {
  page: Page;
  tx: number;
  ty: number;
  tw: number;
  th: number;
  projectDefaultBackground: PageBackground | null | undefined;
  loadedImages: LoadedImageMap;
}

/** One finished page cut to its trim box; the bleed is never visible. Callers key it by page id. */
export function TrimmedPageView({
  page,
  tx,
  ty,
  tw,
  th,
  projectDefaultBackground,
  loadedImages,
}: TrimmedPageViewProps) {
  const full = fullRectForTrim(page, tx, ty, tw, th);
  const visiblePanels = page.panels.filter((p) => isItemVisible(page, p.id));
  return (
    <Group clipX={tx} clipY={ty} clipWidth={tw} clipHeight={th} listening={false}>
      <PageBackgroundNode
        x={full.fullX}
        y={full.fullY}
        width={full.fullW}
        height={full.fullH}
        background={resolvePageBackground(page, projectDefaultBackground ?? undefined)}
        loadedImages={loadedImages}
      />
      <StaticPageContent page={page} visiblePanels={visiblePanels} {...full} loadedImgs={loadedImages} />
    </Group>
  );
}
