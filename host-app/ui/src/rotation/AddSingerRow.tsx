// The add-singer field, its "+" button and the late-arrival tick box.
import { useState } from 'preact/hooks';

export interface AddSingerRowProps {
  onAddSinger: (name: string, lateArrival: boolean) => Promise<void>;
}

export function AddSingerRow({ onAddSinger }: AddSingerRowProps) {
  const [name, setName] = useState('');
  const [lateArrival, setLateArrival] = useState(false);
  const [adding, setAdding] = useState(false);
  const trimmed = name.trim();
  const disabled = trimmed === '' || adding;

  const add = async () => {
    if (disabled) return;
    setAdding(true);
    try {
      await onAddSinger(trimmed, lateArrival);
      setName('');
      setLateArrival(false);
    } catch (error) {
      console.error('Add singer error:', error);
    }
    setAdding(false);
  };

  return (
    <div class="add-singer-row">
      <input
        type="text"
        class="add-singer-field"
        placeholder="Add singer..."
        value={name}
        onInput={(e) => setName(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void add();
        }}
      />
      <button type="button" class="add-singer-button" disabled={disabled} onClick={() => void add()}>
        +
      </button>
      <label
        class="late-arrival"
        title="Late arrival: add the singer now, then their first song is placed before the current singer's next-round turn instead of at the absolute end."
      >
        <input
          type="checkbox"
          checked={lateArrival}
          onChange={(e) => setLateArrival(e.currentTarget.checked)}
        />
        <span>Late Arrival</span>
        <span class="late-arrival-note">first song goes before current singer next round</span>
      </label>
    </div>
  );
}
