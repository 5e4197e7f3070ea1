import { useCallback, useRef, useState } from 'react';

/**
 * Dialog values kept in state for drawing and in a ref for the submit: a field's commit on
 * Enter runs just before the form's submit, which must see it without waiting for a render.
 */
export function useFormValues<T>(initial: () => T) {
  const [values, setValues] = useState(initial);
  const latest = useRef(values);
  const update = useCallback((change: (current: T) => T) => {
    latest.current = change(latest.current);
    setValues(latest.current);
  }, []);
  const read = useCallback(() => latest.current, []);
  return [values, update, read] as const;
}
