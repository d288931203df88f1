// A settings slider with its value badge and an optional hint.
import { RangeInput, type SliderRange } from '../shared/RangeInput';

export interface RangeSettingProps {
  label: string;
  badge: string;
  range: SliderRange;
  value: number;
  hint?: string;
  onValue: (value: number) => void;
}

export function RangeSetting({ label, badge, range, value, hint, onValue }: RangeSettingProps) {
  return (
    <label class="setting">
      <span class="setting-label">
        {label} <span class="value-badge">{badge}</span>
      </span>
      <RangeInput {...range} value={value} onValue={onValue} />
      {hint && <span class="setting-hint">{hint}</span>}
    </label>
  );
}
