// Edits the manufacturer preference order and lets the host choose a
// duplicate song's default version by hand.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import type { ManufacturerPref, Song } from '../api/types';
import {
  DUPLICATE_PAGE_SIZE,
  PREFS_STATUS_CLEAR_MS,
  addCode,
  duplicateGroups,
  groupLabel,
  prefsPayload,
  removeCode,
  swapCode,
  type DuplicateGroup,
} from './library';
import { MoveButtons } from './MoveButtons';
import { PageFrame } from './PageFrame';
import { PageTable } from './PageTable';
import { usePageStatus } from '../shared/statusTimers';

export interface LibraryPageProps {
  onBack: () => void;
}

export function LibraryPage({ onBack }: LibraryPageProps) {
  const [prefs, setPrefs] = useState<ManufacturerPref[]>([]);
  const [groups, setGroups] = useState<DuplicateGroup[]>([]);
  const [selected, setSelected] = useState<{ id: number; label: string } | null>(null);
  const [versions, setVersions] = useState<Song[]>([]);
  const [newCode, setNewCode] = useState('');
  const { status, setStatus, clearAfter } = usePageStatus();

  const loadPrefs = async () => setPrefs(await api.getManufacturerPrefs());
  const loadVersions = async (groupId: number) => setVersions(await api.getSongVersions(groupId));

  useEffect(() => {
    loadPrefs().catch((error) => console.error(error));
    api
      .searchSongs('', 1, DUPLICATE_PAGE_SIZE)
      .then((answer) => setGroups(duplicateGroups(answer.songs)))
      .catch((error) => console.error(error));
  }, []);

  const codes = prefs.map((p) => p.manufacturer_code);

  const save = async (next: string[]) => {
    try {
      await api.setManufacturerPrefs(prefsPayload(next));
      await loadPrefs();
      setStatus('Manufacturer preferences saved.');
      clearAfter(PREFS_STATUS_CLEAR_MS);
    } catch (error) {
      setStatus(`Error: ${errorText(error)}`);
    }
  };

  const add = async () => {
    const result = addCode(codes, newCode);
    if (result.kind === 'ignored') return;
    if (result.kind === 'exists') {
      setStatus('Manufacturer already exists in preferences.');
      return;
    }
    await save(result.codes);
    setNewCode('');
  };

  const swap = (index: number, delta: number) => {
    const next = swapCode(codes, index, delta);
    if (next !== null) void save(next);
  };

  const selectGroup = (group: DuplicateGroup) => {
    setSelected({ id: group.version_group_id, label: groupLabel(group) });
    loadVersions(group.version_group_id).catch((error) => console.error(error));
  };

  const makeDefault = async (song: Song) => {
    try {
      await api.setVersionDefault(song.id);
      setStatus('Default version override updated.');
      clearAfter(PREFS_STATUS_CLEAR_MS);
      if (selected !== null) await loadVersions(selected.id).catch((error) => console.error(error));
    } catch (error) {
      setStatus(`Error: ${errorText(error)}`);
    }
  };

  return (
    <PageFrame title="Library Management" onBack={onBack}>
      {status !== '' && <div class="page-status library-status-box">{status}</div>}
      <div class="library-grid">
        <div class="card">
          <h2 class="card-title">Brand Priority Order</h2>
          <p class="card-text">
            Configure the fallback priority order for duplicate song versions. Drag/move the highest quality
            manufacturer to the top.
          </p>
          <div class="inline-form">
            <input
              type="text"
              class="text-field"
              placeholder="e.g. SC, DK, CB"
              value={newCode}
              onInput={(e) => setNewCode(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void add();
              }}
            />
            <button type="button" class="primary-button" onClick={() => void add()}>
              Add Code
            </button>
          </div>
          {prefs.length === 0 ? (
            <p class="card-note">No preferences defined. Defaulting to oldest record.</p>
          ) : (
            <div class="pref-list">
              {prefs.map((pref, index) => (
                <div key={pref.id} class="pref-row">
                  <span class="mono accent">#{index + 1}</span>
                  <span class="pref-code">{pref.manufacturer_code}</span>
                  <span class="pref-actions">
                    <MoveButtons index={index} count={prefs.length} onMove={(delta) => swap(index, delta)} />
                    <button
                      type="button"
                      class="icon-button"
                      title="Remove"
                      aria-label="Remove"
                      onClick={() => void save(removeCode(codes, index))}
                    >
                      ✕
                    </button>
                  </span>
                </div>
              ))}
            </div>
          )}
        </div>
        <div class="card">
          <h2 class="card-title">Duplicate Tracks ({groups.length})</h2>
          <p class="card-text">Select a track below to manually override which manufacturer version is the default.</p>
          {groups.length === 0 ? (
            <p class="card-note">No duplicate song groups found in active library.</p>
          ) : (
            <div class="group-list">
              {groups.map((group) => (
                <button
                  key={group.version_group_id}
                  type="button"
                  class={`group-button${selected?.id === group.version_group_id ? ' selected' : ''}`}
                  onClick={() => selectGroup(group)}
                >
                  <span class="group-title">{group.title}</span>
                  <span class="group-artist">{group.artist}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        {selected !== null && (
          <div class="card card-wide">
            <h2 class="card-title">Version Options: {selected.label}</h2>
            <p class="card-text">Choose which file should be selected when singers request this song.</p>
            <PageTable columns={['Default', 'Brand', 'Disk/Track', 'Filename', 'Action']}>
              {versions.map((song) => (
                <tr key={song.id} class={song.is_default_version ? 'default-row' : undefined}>
                  <td>{song.is_default_version && <span class="pill pill-green">DEFAULT</span>}</td>
                  <td>{song.manufacturer_code !== '' && <span class="pill">{song.manufacturer_code}</span>}</td>
                  <td>{[song.disk_number, song.track_number].join(' / ')}</td>
                  <td>
                    <span class="filename" title={song.filepath}>
                      {song.filename}
                    </span>
                  </td>
                  <td>
                    {song.is_default_version ? (
                      <span class="selected-word">Selected</span>
                    ) : (
                      <button type="button" class="secondary-button" onClick={() => void makeDefault(song)}>
                        Make Default
                      </button>
                    )}
                  </td>
                </tr>
              ))}
            </PageTable>
          </div>
        )}
      </div>
    </PageFrame>
  );
}
