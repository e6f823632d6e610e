// Reads a text table in the shop's current language, re-rendering when it changes.
import type { TextTable } from '../lib/texts';
import { useStore } from './store';

export function useTexts<T>(table: TextTable<T>): T {
  return table.for(useStore((s) => s.settings.language));
}
