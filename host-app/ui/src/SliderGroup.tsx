// A labelled slider of the transport bar with its value readout.
import { RangeInput } from './RangeInput';

export interface SliderGroupProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  text: string;
  wide?: boolean;
  onValue: (value: number) => void;
}

export function SliderGroup({ label, min, max, step, value, text, wide, onValue }: SliderGroupProps) {
  return (
    <label class={`slider-group${wide ? ' volume-group' : ''}`}>
      <span class="slider-label">{label}</span>
      <RangeInput min={min} max={max} step={step} value={value} onValue={onValue} />
      <span class="slider-value mono">{text}</span>
    </label>
  );
}
