// A screen under test: mounted in a fresh container on a reset store for
// each test of the file, and the button presses the screen tests make.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';
import { resetAll, settle } from './support';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Screen {
  container: HTMLElement;
  render(node: ReactNode): void;
  // The first button whose text is, or contains, the given text.
  button(text: string): HTMLButtonElement;
  click(text: string): Promise<void>;
}

export function useScreen(): Screen {
  let root: Root;
  const screen: Screen = {
    container: document.body,
    render: (node) => act(() => root.render(node)),
    button: (text) =>
      [...screen.container.querySelectorAll('button')].find(
        (b) => b.textContent?.trim() === text || b.textContent?.includes(text),
      )!,
    click: async (text) => {
      await act(async () => {
        screen.button(text).dispatchEvent(new MouseEvent('click', { bubbles: true }));
        await settle();
      });
    },
  };
  beforeEach(() => {
    resetAll();
    screen.container = document.createElement('div');
    document.body.appendChild(screen.container);
    root = createRoot(screen.container);
  });
  afterEach(() => {
    act(() => root.unmount());
    screen.container.remove();
    vi.unstubAllGlobals();
  });
  return screen;
}
