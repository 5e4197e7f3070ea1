import { useCallback, useEffect, useState } from 'react';

export const TOAST_MS = 3200;

/** One toast at a time; every call replaces the text and restarts the timer. */
export function useToast(): [string | null, (text: string) => void] {
  const [toast, setToast] = useState<{ text: string; seq: number } | null>(null);
  const show = useCallback((text: string) => setToast((t) => ({ text, seq: (t?.seq ?? 0) + 1 })), []);
  useEffect(() => {
    if (!toast) return;
    const id = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(id);
  }, [toast]);
  return [toast?.text ?? null, show];
}
