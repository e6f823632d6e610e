// Settings as the screens may trust them: any document, from the host or from
// this page, laid over the defaults with every known key of its default type.
import type { Language } from '../lib/texts';
import { defaultSettings, type SettingsDocument } from './defaults';

const languageNames: Record<string, Language> = {
  English: 'English',
  en: 'English',
  Espana: 'English',
  French: 'French',
  fr: 'French',
  Francais: 'French',
  Arabic: 'Arabic',
  ar: 'Arabic',
  Tamazight: 'Tamazight',
  Tachelhit: 'Tamazight',
  Souss: 'Tamazight',
  shi: 'Tamazight',
  tzm: 'Tamazight',
};

export function languageOf(value: unknown): Language {
  if (typeof value !== 'string' || !Object.prototype.hasOwnProperty.call(languageNames, value)) {
    return 'French';
  }
  return languageNames[value];
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function jsonKind(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

// Lays `overlay` over `base` key by key; a key of `base` whose overlaid value
// has another JSON type keeps the base value, so screens can trust the types.
function layOver(
  base: Record<string, unknown>,
  overlay: Record<string, unknown>,
  allowed: (key: string, value: unknown) => boolean = () => false,
): Record<string, unknown> {
  const out: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(overlay)) {
    if (value === undefined) continue;
    if (key in base && jsonKind(value) !== jsonKind(base[key]) && !allowed(key, value)) continue;
    out[key] = value;
  }
  return out;
}

function mergeNotification(
  base: Record<string, unknown>,
  overlay: unknown,
): Record<string, unknown> {
  const given = isRecord(overlay) ? overlay : {};
  const merged = layOver(base, given);
  merged.events = layOver(base.events as Record<string, unknown>, isRecord(given.events) ? given.events : {});
  return merged;
}

export function normalizeSettings(doc: unknown): SettingsDocument {
  const given = isRecord(doc) ? doc : {};
  const defaults = defaultSettings();
  const merged = layOver(defaults, given, (key, value) => key === 'columns' && value === 'auto');
  merged.language = languageOf(given.language);
  merged.telegram = mergeNotification(defaults.telegram, given.telegram);
  merged.whatsapp = mergeNotification(defaults.whatsapp, given.whatsapp);
  return merged as SettingsDocument;
}
