// The daily e-mail report form of the spreadsheet screen, kept in this
// browser's storage only; nothing in the system sends e-mail.
export interface EmailReportSettings {
  enabled: boolean;
  recipient: string;
  hour: number;
}

export const emailReportKey = 'brasvel_excel_email_settings';

export function defaultEmailReport(): EmailReportSettings {
  return { enabled: false, recipient: '', hour: 23 };
}

export function loadEmailReport(): EmailReportSettings {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(emailReportKey) ?? '');
    if (typeof stored === 'object' && stored !== null && !Array.isArray(stored)) {
      const given = stored as Record<string, unknown>;
      const defaults = defaultEmailReport();
      return {
        enabled: typeof given.enabled === 'boolean' ? given.enabled : defaults.enabled,
        recipient: typeof given.recipient === 'string' ? given.recipient : defaults.recipient,
        hour: typeof given.hour === 'number' ? given.hour : defaults.hour,
      };
    }
  } catch {
    // Missing or not JSON: the defaults.
  }
  return defaultEmailReport();
}

export function saveEmailReport(settings: EmailReportSettings): void {
  localStorage.setItem(emailReportKey, JSON.stringify(settings));
}
