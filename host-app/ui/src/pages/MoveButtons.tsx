// ▲ and ▼ for one row of an ordered list, disabled at the list's ends.
export interface MoveButtonsProps {
  index: number;
  count: number;
  /** Called with -1 (up) or +1 (down). */
  onMove: (delta: number) => void;
}

export function MoveButtons({ index, count, onMove }: MoveButtonsProps) {
  return (
    <>
      <button
        type="button"
        class="icon-button"
        title="Move Up"
        aria-label="Move Up"
        disabled={index === 0}
        onClick={() => onMove(-1)}
      >
        ▲
      </button>
      <button
        type="button"
        class="icon-button"
        title="Move Down"
        aria-label="Move Down"
        disabled={index === count - 1}
        onClick={() => onMove(1)}
      >
        ▼
      </button>
    </>
  );
}
