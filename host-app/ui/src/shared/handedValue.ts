// A value that a control shows and hands on at each change, to the host or to
// storage; loading it from elsewhere sets it without handing it on.
import { useRef, useState } from 'preact/hooks';

export function useHandedValue<T>(
  start: T,
  handOn: (value: T) => void,
): [value: T, set: (value: T) => void, change: (value: T) => void] {
  const [value, setValue] = useState(start);
  const latest = useRef(handOn);
  latest.current = handOn;
  const change = (next: T) => {
    setValue(next);
    latest.current(next);
  };
  return [value, setValue, change];
}
