// A range input that reports its value as a number on every movement.
/** A slider's bounds and step. */
export interface SliderRange {
  min: number;
  max: number;
  step: number;
}

export interface RangeInputProps extends SliderRange {
  value: number;
  onValue: (value: number) => void;
}

export function RangeInput({ min, max, step, value, onValue }: RangeInputProps) {
  return (
    <input
      type="range"
      min={min}
      max={max}
      step={step}
      value={value}
      onInput={(e) => onValue(Number(e.currentTarget.value))}
    />
  );
}
