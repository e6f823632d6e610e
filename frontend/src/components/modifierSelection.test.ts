import { describe, expect, it } from 'vitest';
import type { ModifierGroup } from '../state/model';
import { canConfirm, chooseOption, deltaTotal, initialSelection, selectedModifiers } from './modifierSelection';

const group = (id: string, type: string, required: boolean, options: Array<[string, number]>): ModifierGroup => ({
  id,
  product_id: 'p1',
  name: id.toUpperCase(),
  type,
  required,
  options: options.map(([oid, delta]) => ({ id: oid, name: `opt ${oid}`, price_delta: delta })),
});

const size = group('size', 'single', true, [['s', 0], ['l', 4]]);
const extras = group('extras', 'multi', false, [['mint', 1], ['honey', 2.5], ['less', -1]]);
const sugar = group('sugar', 'multi', true, [['none', 0], ['one', 0]]);
const empty = group('empty', 'single', true, []);

describe('modifier selection', () => {
  it('starts a required single-choice group on its first option, every other group empty', () => {
    expect(initialSelection([size, extras, sugar, empty])).toEqual({ size: ['s'], extras: [], sugar: [], empty: [] });
  });

  it.each([
    // group, taps, chosen after
    [size, ['l', 'l', 's'], ['s']],
    [extras, ['honey', 'mint'], ['honey', 'mint']],
    [extras, ['honey', 'mint', 'honey'], ['mint']],
  ])('%# taps %j on %s choose %j', (g, taps, chosen) => {
    const end = taps.reduce((s, id) => chooseOption(s, g, id), initialSelection([g]));
    expect(end[g.id]).toEqual(chosen);
  });

  it('hands the groups in order and each group in the order of choice, with the price they make', () => {
    let s = initialSelection([size, extras]);
    s = chooseOption(s, extras, 'less');
    s = chooseOption(s, extras, 'honey');
    s = chooseOption(s, size, 'l');
    expect(selectedModifiers([size, extras], s).map((m) => [m.group_id, m.option_id, m.option_name, m.price_delta])).toEqual([
      ['size', 'l', 'opt l', 4],
      ['extras', 'less', 'opt less', -1],
      ['extras', 'honey', 'opt honey', 2.5],
    ]);
    expect(deltaTotal([size, extras], s)).toBe(5.5);
  });

  it.each([
    [[extras], true],
    [[size, extras], true],
    [[sugar], false],
    [[empty], false],
  ])('%# confirm allowed at once: %s', (groups, allowed) => {
    expect(canConfirm(groups, initialSelection(groups))).toBe(allowed);
  });
});
