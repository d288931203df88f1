// Texts that several parts of the page write the same way.

/** m:ss, minutes and two-digit seconds rounded down; negative or missing is 0. */
export function formatTime(seconds: number | null | undefined): string {
  const whole = typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return `${minutes}:${rest < 10 ? '0' : ''}${rest}`;
}

/** A turn's or a group's singers, as the show names them: "Ann + Bob". */
export function joinNames(names: readonly string[]): string {
  return names.join(' + ');
}
