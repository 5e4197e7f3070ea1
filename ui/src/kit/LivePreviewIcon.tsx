import type { SVGProps } from 'react';

/** Two screens on stands: the live-preview window. Sized in pixels like the other icons. */
export function LivePreviewIcon({ size = 16, ...rest }: SVGProps<SVGSVGElement> & { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      <rect x="1.5" y="4.5" width="9.5" height="9.5" rx="1.4" />
      <rect x="13" y="4.5" width="9.5" height="9.5" rx="1.4" />
      <path d="M6.25 14v3M17.75 14v3M4 17h4.5M15.5 17H20" />
    </svg>
  );
}
