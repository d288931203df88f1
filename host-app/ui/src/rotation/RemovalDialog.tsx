// Asks before a singer (or a whole entry's singers) leaves the show.
import { useEffect, useState } from 'preact/hooks';

export interface RemovalDialogProps {
  label: string | null;
  onConfirm: () => void;
  onCancel: () => void;
}

const FADE_MS = 150;

/** Fades in when a label is given and out when it goes away. */
export function RemovalDialog({ label, onConfirm, onCancel }: RemovalDialogProps) {
  const [shown, setShown] = useState<string | null>(label);
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    if (label !== null) {
      setShown(label);
      const frame = requestAnimationFrame(() => setVisible(true));
      return () => cancelAnimationFrame(frame);
    }
    setVisible(false);
    const timer = setTimeout(() => setShown(null), FADE_MS);
    return () => clearTimeout(timer);
  }, [label]);
  if (shown === null) return null;
  return (
    <div
      class={`dialog-overlay${visible ? ' visible' : ''}`}
      onClick={(e) => {
        if (e.target === e.currentTarget && label !== null) onCancel();
      }}
    >
      <div class="dialog-box" role="dialog" aria-modal="true" aria-labelledby="removal-title">
        <h2 id="removal-title" class="dialog-title">
          Confirm Removal
        </h2>
        <p class="dialog-text">
          Remove <strong>{shown}</strong> from the rotation?
        </p>
        <p class="dialog-note">This removes the singer and any queued requests tied to them.</p>
        <div class="dialog-buttons">
          <button type="button" class="dialog-remove" disabled={label === null} onClick={onConfirm}>
            Remove
          </button>
          <button type="button" class="dialog-cancel" disabled={label === null} onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
