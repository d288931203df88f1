// The header's tabs, in their order.
export type TabId = 'rotation' | 'break-tracks' | 'library' | 'settings';

export const TABS: readonly { id: TabId; label: string }[] = [
  { id: 'rotation', label: 'Rotation' },
  { id: 'break-tracks', label: 'Break Tracks' },
  { id: 'library', label: 'Library' },
  { id: 'settings', label: 'Settings' },
];
