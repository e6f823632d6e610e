import { act, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { useScreen } from '../test/screen';
import { NumberField } from './NumberField';

const screen = useScreen();

// The field over a stored value that keeps what `rule` makes of each write;
// every write is noted in `writes`.
function mount<Empty extends number | null>(initial: number | null, empty: Empty, rule = (value: number | Empty): number | null => value) {
  const writes: (number | null)[] = [];
  let stored = initial;
  let store: (value: number | null) => void = () => {};
  function Host() {
    const [value, setValue] = useState(initial);
    store = (next) => {
      stored = next;
      setValue(next);
    };
    return (
      <NumberField
        aria-label="rate"
        value={value}
        empty={empty}
        onChange={(next) => {
          writes.push(next);
          store(rule(next));
        }}
      />
    );
  }
  screen.render(<Host />);
  const field = screen.container.querySelector('input')!;
  return {
    field,
    writes,
    stored: () => stored,
    // A change of the stored value from elsewhere (a live update).
    storeElsewhere: (value: number) => act(() => store(value)),
  };
}

const setText = (field: HTMLInputElement, text: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });

// Focuses the field and types `text` at its end, one character at a time.
function type(field: HTMLInputElement, text: string) {
  if (document.activeElement !== field) act(() => field.focus());
  for (const character of text) setText(field, field.value + character);
}

function clear(field: HTMLInputElement) {
  if (document.activeElement !== field) act(() => field.focus());
  setText(field, '');
}

const blur = (field: HTMLInputElement) => act(() => field.blur());
const invalid = (field: HTMLInputElement) => field.getAttribute('aria-invalid') === 'true';

describe('number field', () => {
  it('is a text field, so the browser neither drops nor reinterprets a comma', () => {
    const { field } = mount(10, 0);
    expect(field.type).toBe('text');
    expect(field.inputMode).toBe('decimal');
    expect(field.value).toBe('10');
  });

  it('keeps the text as typed while focused, writes each number it reads, and shows the stored value on leaving', () => {
    const { field, writes } = mount(10, 0);
    clear(field);
    type(field, '12,50');
    expect(field.value).toBe('12,50');
    expect(writes).toEqual([0, 1, 12, 12, 12.5, 12.5]);
    expect(invalid(field)).toBe(false);
    blur(field);
    expect(field.value).toBe('12.5');
  });

  it('an emptied field writes the empty value and stays empty under the caret; typing into it gives the typed number', () => {
    const { field, writes } = mount(10, 0);
    clear(field);
    expect(writes).toEqual([0]);
    expect(field.value).toBe('');
    type(field, '20');
    expect(field.value).toBe('20');
    expect(writes.at(-1)).toBe(20);
    blur(field);
    expect(field.value).toBe('20');

    clear(field);
    blur(field);
    expect(field.value).toBe('0');
  });

  it('an empty value of null shows an empty field and writes null', () => {
    const { field, writes } = mount(null, null);
    expect(field.value).toBe('');
    type(field, '7');
    clear(field);
    expect(writes).toEqual([7, null]);
    blur(field);
    expect(field.value).toBe('');
  });

  it.each([['abc'], ['12,5,0'], ['1.2.3'], ['1e3']])('text that is not a number (%j) writes nothing and shows red until the field is left', (text) => {
    const { field, writes } = mount(10, 0);
    clear(field);
    writes.length = 0;
    setText(field, text);
    expect(writes).toEqual([]);
    expect(invalid(field)).toBe(true);
    expect(field.className).toContain('aria-invalid:border-red-500');
    expect(field.value).toBe(text);
    blur(field);
    expect(invalid(field)).toBe(false);
  });

  // `left` is what the numbers read on the way leave stored before the field is left.
  it.each([
    { at: 10, empty: 0, typed: '12,5,0', left: 12.5, shown: '10' },
    { at: 10, empty: 0, typed: '1,234.50', left: 1.234, shown: '10' },
    { at: 10, empty: 0, typed: 'abc', left: 0, shown: '10' },
    { at: null, empty: null, typed: '5,5,0', left: 5.5, shown: '' },
  ])('leaving the field on $typed writes back $at, the value it held at focus', ({ at, empty, typed, left, shown }) => {
    const { field, writes, stored } = mount<number | null>(at, empty);
    clear(field);
    type(field, typed);
    expect(stored()).toBe(left);
    blur(field);
    expect(writes.at(-1)).toBe(at);
    expect(stored()).toBe(at);
    expect(field.value).toBe(shown);
    expect(invalid(field)).toBe(false);
  });

  it('leaving on text that is not a number writes nothing when nothing was written since focus', () => {
    const { field, writes, stored } = mount(10, 0);
    type(field, 'x');
    expect(field.value).toBe('10x');
    blur(field);
    expect(writes).toEqual([]);
    expect(stored()).toBe(10);
    expect(field.value).toBe('10');
  });

  it('text put right before leaving keeps its number', () => {
    const { field, writes, stored } = mount(10, 0);
    clear(field);
    type(field, '12,5,');
    setText(field, '12,5');
    blur(field);
    expect(writes.at(-1)).toBe(12.5);
    expect(stored()).toBe(12.5);
    expect(field.value).toBe('12.5');
  });

  it("a screen's own rule decides what is stored: the typed text stays until the field is left", () => {
    const clamped = (value: number | null) => Math.min(50, Math.max(1, value ?? 1));
    const { field, writes } = mount(10, null, clamped);
    clear(field);
    type(field, '80');
    expect(writes).toEqual([null, 8, 80]);
    expect(field.value).toBe('80');
    blur(field);
    expect(field.value).toBe('50');
  });

  it('a stored value changed elsewhere shows at once, but not over text being typed', () => {
    const { field, storeElsewhere } = mount(10, 0);
    storeElsewhere(15);
    expect(field.value).toBe('15');
    clear(field);
    type(field, '2');
    storeElsewhere(30);
    expect(field.value).toBe('2');
    blur(field);
    expect(field.value).toBe('30');
  });
});

describe('a put-back', () => {
  it('shows the stored value over the text being typed, and the field goes on from it', () => {
    let putBack: (value: number) => void = () => {};
    const writes: number[] = [];
    function Host() {
      const [state, setState] = useState({ value: 10, putBacks: 0 });
      putBack = (value) => setState((s) => ({ value, putBacks: s.putBacks + 1 }));
      return (
        <NumberField
          aria-label="rate"
          value={state.value}
          empty={0}
          putBacks={state.putBacks}
          onChange={(next) => {
            writes.push(next);
            setState((s) => ({ ...s, value: next }));
          }}
        />
      );
    }
    screen.render(<Host />);
    const field = screen.container.querySelector('input')!;
    clear(field);
    type(field, '150');
    act(() => putBack(10));
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe('10');
    type(field, 'x');
    blur(field);
    // Left on text that is not a number, it writes nothing: nothing was written since the put-back.
    expect(writes).toEqual([0, 1, 15, 150]);
    expect(field.value).toBe('10');
  });
});
