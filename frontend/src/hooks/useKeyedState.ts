import { useCallback, useState, type Dispatch, type SetStateAction } from "react";

// State that belongs to one input: when `key` changes it starts over from `initial` in the same
// render, so a view never shows, even for one frame, what it held for the previous input.
export function useKeyedState<S>(key: unknown, initial: S): [S, Dispatch<SetStateAction<S>>] {
  const [entry, setEntry] = useState({ key, state: initial });
  let current = entry;
  if (!Object.is(entry.key, key)) {
    current = { key, state: initial };
    setEntry(current);
  }
  const setState = useCallback<Dispatch<SetStateAction<S>>>(
    (action) =>
      setEntry((previous) => ({
        key: previous.key,
        state: typeof action === "function" ? (action as (state: S) => S)(previous.state) : action,
      })),
    [],
  );
  return [current.state, setState];
}
