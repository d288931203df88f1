import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RichRotationView, SingerView } from '../api/types';
import { RotationPanel, type RotationPanelProps } from './RotationPanel';
import { EMPTY, nowPlaying, occ, rotation, singer } from '../testing/fixtures';
import { byText, click, mount, settle, type Mounted } from '../testing/mount';

const singers: SingerView[] = [singer('a', 'Ann'), singer('b', 'Bob'), singer('w', 'Wes'), singer('p', 'Pat', true), singer('c', 'Cy')];
const rot: RichRotationView = rotation(
  [
    [occ('r1', ['c'], ['Cy']), EMPTY, occ('g1', ['a', 'b'], ['Ann', 'Bob'])],
    [EMPTY, EMPTY],
    [occ('g2', ['b', 'a'], ['Bob', 'Ann'])],
  ],
  0,
  0,
);

let panel: Mounted | null = null;
let props: RotationPanelProps;

async function mountPanel(over: Partial<RotationPanelProps> = {}) {
  props = {
    rotation: rot,
    nowPlaying: null,
    singers,
    selectedSinger: '',
    selectedSingerIds: [],
    onSelect: vi.fn(),
    onAddSinger: vi.fn(async () => {}),
    onDeleteSinger: vi.fn(async () => {}),
    onPlaceWaitingSinger: vi.fn(),
    onMoveRequest: vi.fn(async () => true),
    ...over,
  };
  panel = await mount(<RotationPanel {...props} />);
  return panel.root;
}

const rows = (root: HTMLElement) =>
  [...root.querySelectorAll<HTMLElement>('.rotation-row')].map((r) => [
    r.querySelector('.position-circle')?.textContent,
    r.querySelector('.row-name')?.textContent,
    r.querySelector('.row-badge')?.textContent ?? null,
  ]);
const row = (root: HTMLElement, name: string, nth = 0) =>
  [...root.querySelectorAll<HTMLElement>('.rotation-row')].filter((r) => r.querySelector('.row-name')?.textContent === name)[nth];

async function press(target: EventTarget, key: string) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
  await settle();
}

async function drag(from: HTMLElement, to: HTMLElement) {
  const data = new Map<string, string>();
  const dataTransfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? '', effectAllowed: '' };
  for (const [el, type] of [[from, 'dragstart'], [to, 'dragover'], [to, 'drop'], [from, 'dragend']] as const) {
    await act(async () => {
      const e = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: dataTransfer });
      el.dispatchEvent(e);
    });
  }
  await settle();
}

afterEach(async () => {
  await panel?.unmount();
  panel = null;
});

describe('drawing', () => {
  it('lists waiting singers, then rounds with requests numbered by slot', async () => {
    const root = await mountPanel({ selectedSingerIds: ['a', 'b'], selectedSinger: 'Ann + Bob' });
    expect([...root.querySelectorAll('.round-divider')].map((d) => d.textContent)).toEqual([
      'Waiting for song',
      'Round 1',
      'Round 3',
    ]);
    expect(rows(root)).toEqual([
      ['1', 'Wes', null],
      ['2', 'Pat', 'PAUSED'],
      ['1', 'Cy', 'NOW'],
      ['3', 'Ann + Bob', '✓'],
      ['1', 'Bob + Ann', '✓'],
    ]);
    expect(root.querySelector('.panel-hint')?.textContent).toBe('→ Ann + Bob');
  });

  it('shows the empty state without singers or requests', async () => {
    const root = await mountPanel({ rotation: rotation([[EMPTY]]), singers: [] });
    expect(byText(root, 'No singers yet')).toBeDefined();
    expect(byText(root, 'Add a singer below to start')).toBeDefined();
  });
});

describe('removal', () => {
  it('Delete opens the dialog for a selected group; Remove removes both', async () => {
    const root = await mountPanel({ selectedSingerIds: ['b', 'a'] });
    await press(document.body, 'Delete');
    expect(root.querySelector('.dialog-text')?.textContent).toBe('Remove Ann + Bob from the rotation?');
    await click(byText(root, 'Remove', 'button'));
    expect(props.onDeleteSinger).toHaveBeenCalledWith(['a', 'b'], 'Ann + Bob');
  });

  it.each([
    ['typed in the add-singer field', ['w'], 'field'],
    ['with nothing selected', [], 'body'],
    ['when no row has the selection', ['a'], 'body'],
  ])('Backspace %s opens nothing', async (_name, ids, where) => {
    const root = await mountPanel({ selectedSingerIds: ids });
    const target = where === 'field' ? root.querySelector('.add-singer-field')! : document.body;
    await press(target, 'Backspace');
    expect(root.querySelector('.dialog-box')).toBeNull();
  });

  it("a row's remove button opens the dialog; Cancel changes nothing", async () => {
    const root = await mountPanel();
    await click(row(root, 'Wes').querySelector('.remove-button')!);
    expect(props.onSelect).not.toHaveBeenCalled();
    expect(root.querySelector('.dialog-text strong')?.textContent).toBe('Wes');
    await click(byText(root, 'Cancel', 'button'));
    expect(props.onDeleteSinger).not.toHaveBeenCalled();
  });
});

describe('selecting and adding', () => {
  it('a click selects a singer or all singers of an entry', async () => {
    const root = await mountPanel();
    await click(row(root, 'Wes'));
    await click(row(root, 'Ann + Bob'));
    expect(props.onSelect).toHaveBeenNthCalledWith(1, ['w']);
    expect(props.onSelect).toHaveBeenNthCalledWith(2, ['a', 'b']);
  });

  it('the add button stays disabled for blanks', async () => {
    const root = await mountPanel();
    const field = root.querySelector<HTMLInputElement>('.add-singer-field')!;
    await act(async () => {
      field.value = '   ';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(root.querySelector<HTMLButtonElement>('.add-singer-button')!.disabled).toBe(true);
  });
});

describe('drag and drop', () => {
  it('an entry dropped on another moves to its slot at once', async () => {
    const root = await mountPanel();
    await drag(row(root, 'Bob + Ann'), row(root, 'Ann + Bob'));
    expect(props.onMoveRequest).toHaveBeenCalledTimes(1);
    expect(props.onMoveRequest).toHaveBeenCalledWith('g2', 1, 2);
    expect(rows(root).slice(2).map((r) => [r[0], r[1]])).toEqual([
      ['1', 'Cy'],
      ['3', 'Bob + Ann'],
      ['4', 'Ann + Bob'],
    ]);
  });

  // Cy's turn is on stage in round 1's first slot, where the play pointer stays after a move.
  const cyOnStage = (round: number, position: number) => ({ ...nowPlaying(['Cy']), round, position });
  const movedByHost = rotation([[EMPTY, EMPTY, occ('g1', ['a', 'b'], ['Ann', 'Bob'])], [EMPTY, EMPTY], [occ('r1', ['c'], ['Cy']), occ('g2', ['b', 'a'], ['Bob', 'Ann'])]]);
  it.each([
    ['on the page after the drop', {}],
    ['in the host\'s answer after the move', { rotation: movedByHost, nowPlaying: cyOnStage(3, 0) }],
  ])('the entry on stage dragged to another round stays marked NOW %s', async (_name, over) => {
    const root = await mountPanel({ nowPlaying: cyOnStage(1, 0), ...over });
    if (!('rotation' in over)) await drag(row(root, 'Cy'), row(root, 'Bob + Ann'));
    expect(rows(root).slice(2)).toEqual([
      ['3', 'Ann + Bob', null],
      ['1', 'Cy', 'NOW'],
      ['2', 'Bob + Ann', null],
    ]);
    expect(row(root, 'Cy').classList.contains('playing')).toBe(true);
  });

  it('a failed move changes nothing', async () => {
    const root = await mountPanel({ onMoveRequest: vi.fn(async () => false) });
    const before = rows(root);
    await drag(row(root, 'Bob + Ann'), row(root, 'Cy'));
    expect(props.onMoveRequest).toHaveBeenCalledWith('g2', 1, 0);
    expect(rows(root)).toEqual(before);
  });

  it('a singer dropped on another stands before it; drags do not mix', async () => {
    const root = await mountPanel();
    await drag(row(root, 'Pat'), row(root, 'Wes'));
    expect(props.onPlaceWaitingSinger).toHaveBeenCalledWith('p', 'w');
    await drag(row(root, 'Wes'), row(root, 'Cy'));
    await drag(row(root, 'Cy'), row(root, 'Wes'));
    await drag(row(root, 'Wes'), row(root, 'Wes'));
    expect(props.onPlaceWaitingSinger).toHaveBeenCalledTimes(1);
    expect(props.onMoveRequest).not.toHaveBeenCalled();
  });
});
