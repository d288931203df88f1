// A settings slider with its value badge and an optional hint.
import { RangeInput } from './RangeInput';

export interface RangeSettingProps {
  label: string;
  badge: string;
  min: number;
  max: number;
  step: number;
  value: number;
  hint?: string;
  onValue: (value: number) => void;
}

export function RangeSetting({ label, badge, min, max, step, value, hint, onValue }: RangeSettingProps) {
  return (
    <label class="setting">
      <span class="setting-label">
        {label} <span class="value-badge">{badge}</span>
      </span>
      <RangeInput min={min} max={max} step={step} value={value} onValue={onValue} />
      {hint && <span class="setting-hint">{hint}</span>}
    </label>
  );
}
