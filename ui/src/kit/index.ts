export { ModalShell, modalSizeClasses, type ModalShellProps, type ModalSize } from './ModalShell';
export { ResponsiveGrid, type ResponsiveGridProps } from './ResponsiveGrid';
export { ContextMenu, type ContextMenuItem, type ContextMenuProps } from './ContextMenu';
export { LivePreviewIcon } from './LivePreviewIcon';
export { LargeTooltipLayer, TooltipLayerView } from './LargeTooltipLayer';
export { dropLandsOn } from './dropPoint';
