// A labelled slider of the transport bar with its value readout.
import { RangeInput, type SliderRange } from '../shared/RangeInput';

export interface SliderGroupProps {
  label: string;
  range: SliderRange;
  value: number;
  text: string;
  wide?: boolean;
  onValue: (value: number) => void;
}

export function SliderGroup({ label, range, value, text, wide, onValue }: SliderGroupProps) {
  return (
    <label class={`slider-group${wide ? ' volume-group' : ''}`}>
      <span class="slider-label">{label}</span>
      <RangeInput {...range} value={value} onValue={onValue} />
      <span class="slider-value mono">{text}</span>
    </label>
  );
}
