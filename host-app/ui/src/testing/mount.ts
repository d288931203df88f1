// Renders a component into the test document and drives time and promises.
import { render, type VNode } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';

export interface Mounted {
  root: HTMLElement;
  unmount: () => Promise<void>;
}

export async function mount(vnode: VNode): Promise<Mounted> {
  const root = document.createElement('div');
  document.body.appendChild(root);
  await act(async () => {
    render(vnode, root);
  });
  await settle();
  return {
    root,
    unmount: async () => {
      await act(async () => render(null, root));
      root.remove();
    },
  };
}

/** Lets pending promise chains and the renders they cause finish. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}

/** Moves fake time on, running the timers and the promises they start. */
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await settle();
}

export function byText(root: ParentNode, text: string, selector = '*'): HTMLElement | undefined {
  return [...root.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent === text);
}

export async function click(el: Element | undefined): Promise<void> {
  if (!el) throw new Error('nothing to click');
  await act(async () => {
    (el as HTMLElement).click();
  });
  await settle();
}

/** Types a value into a field the way a person does: one input event. */
export async function typeInto(el: Element | null, value: string): Promise<void> {
  if (!(el instanceof HTMLInputElement)) throw new Error('no input');
  await act(async () => {
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
