// Drag and drop between rows of one kind: a row carries its id as plain text,
// accepts drops only while a row of its kind other than itself is dragged,
// and marks itself while one is over it.
type Set<T> = (value: T | ((old: T) => T)) => void;

export interface RowDrag {
  onDragStart: (e: DragEvent) => void;
  onDragOver: (e: DragEvent) => void;
  onDragLeave: () => void;
  onDrop: (e: DragEvent) => void;
  onDragEnd: () => void;
}

export function rowDrag(
  id: string,
  dragged: string | null,
  setDragged: Set<string | null>,
  setTarget: Set<string | null>,
  onDropped: (draggedId: string) => void,
  endDrag: () => void,
): RowDrag {
  return {
    onDragStart: (e) => {
      e.dataTransfer?.setData('text/plain', id);
      if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
      setDragged(id);
    },
    onDragOver: (e) => {
      if (dragged === null || dragged === id) return;
      e.preventDefault();
      setTarget(id);
    },
    onDragLeave: () => setTarget((t) => (t === id ? null : t)),
    onDrop: (e) => {
      e.preventDefault();
      const carried = dragged !== null ? e.dataTransfer?.getData('text/plain') || dragged : null;
      endDrag();
      if (carried && carried !== id) onDropped(carried);
    },
    onDragEnd: endDrag,
  };
}
