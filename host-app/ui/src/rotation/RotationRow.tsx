// One row of the rotation panel: a waiting singer or a rotation entry.
import type { JSX } from 'preact';
import { RemoveIcon } from './RemoveIcon';
import type { RowDrag } from './rowDrag';

export interface RotationRowProps {
  number: number;
  name: string;
  detail: string;
  badge: 'NOW' | 'PAUSED' | '✓' | null;
  waiting?: boolean;
  selected: boolean;
  playing?: boolean;
  dragOver: boolean;
  onSelect: () => void;
  onRemove: () => void;
  drag: RowDrag;
}

const BADGE_CLASS = { NOW: 'badge-now', PAUSED: 'badge-paused', '✓': 'badge-check' } as const;

export function RotationRow(props: RotationRowProps) {
  const classes = ['rotation-row'];
  if (props.waiting) classes.push('waiting');
  if (props.selected) classes.push('selected');
  if (props.playing) classes.push('playing');
  if (props.dragOver) classes.push('drag-over');
  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Enter' && e.target === e.currentTarget) props.onSelect();
  };
  return (
    <div
      class={classes.join(' ')}
      role="button"
      tabIndex={0}
      draggable
      onClick={props.onSelect}
      onKeyDown={onKeyDown}
      {...props.drag}
    >
      <span class="position-circle">{props.number}</span>
      <span class="row-text">
        <span class="row-name">{props.name}</span>
        <span class="row-detail">{props.detail}</span>
      </span>
      {props.badge !== null && (
        <span class={`row-badge ${BADGE_CLASS[props.badge]}`}>{props.badge}</span>
      )}
      <button
        type="button"
        class="remove-button"
        title="Remove singer"
        aria-label="Remove singer"
        onClick={(e) => {
          e.stopPropagation();
          props.onRemove();
        }}
      >
        <RemoveIcon />
      </button>
    </div>
  );
}
