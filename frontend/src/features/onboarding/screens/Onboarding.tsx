// The setup wizard of a new shop: language and name, the Telegram hint, then
// the admin PIN that replaces the default one.
import { useEffect, useRef, useState } from 'react';
import { withHostFailure } from '../../../lib/failures';
import type { Language } from '../../../lib/texts';
import { getState, useStore } from '../../../state/store';
import { updateLocalSettings } from '../../../sync/settingsPatch';
import { completeOnboarding } from '../calls';

type Step = 'business' | 'telegram' | 'pin';
const steps: Step[] = ['business', 'telegram', 'pin'];

const languageCards: Array<{ value: Language; label: string; hint: string }> = [
  { value: 'French', label: 'Francais', hint: 'Le plus utilise au Maroc' },
  { value: 'Arabic', label: 'العربية', hint: 'واجهة عربية' },
  { value: 'Tamazight', label: 'Tachelhit', hint: 'Souss / ⵜⴰⵛⵍⵃⵉⵜ' },
  { value: 'English', label: 'English', hint: 'For English-speaking staff' },
];

export function pinDigits(text: string): string {
  return text.replace(/[^0-9]/g, '').slice(0, 6);
}

export function offeredName(stored: string): string {
  return stored === 'Velmor' ? '' : stored;
}

const Chevron = () => <span aria-hidden="true">›</span>;

export default function Onboarding() {
  const language = useStore((s) => s.settings.language);
  const storedName = useStore((s) => s.settings.businessName);
  const [wizardStep, setWizardStep] = useState<Step>('business');
  const [chosenLanguage, setChosenLanguage] = useState<Language>(language);
  const [businessNameInput, setBusinessNameInput] = useState(offeredName(storedName));
  const [newPin, setNewPin] = useState('');
  const [confirmPin, setConfirmPin] = useState('');
  const [completing, setCompleting] = useState(false);
  const [setupError, setSetupError] = useState('');
  const nameTyped = useRef(false);
  // The language picked here, once picked; a later load of the host's settings must not undo it.
  const languageChosen = useRef<Language | null>(null);

  // The wizard may show before the host's settings arrive: offer the stored name once they do.
  useEffect(() => {
    if (!nameTyped.current) setBusinessNameInput(offeredName(storedName));
  }, [storedName]);
  useEffect(() => {
    const picked = languageChosen.current;
    if (picked === null) setChosenLanguage(language);
    else if (picked !== language) updateLocalSettings({ language: picked });
  }, [language]);

  const chooseLanguage = (value: Language) => {
    languageChosen.current = value;
    setChosenLanguage(value);
    updateLocalSettings({ language: value });
  };

  const finish = async () => {
    if (completing) return;
    if (!/^[0-9]{4,6}$/.test(newPin)) {
      setSetupError('Le PIN doit comporter 4 a 6 chiffres');
      return;
    }
    if (confirmPin !== newPin) {
      setSetupError('Les PIN ne correspondent pas');
      return;
    }
    setCompleting(true);
    const current = getState().settings;
    const settings = {
      language: chosenLanguage,
      businessName: businessNameInput.trim(),
      telegram: { ...current.telegram, enabled: false },
      paperWidth: current.paperWidth,
      defaultPrinter: current.defaultPrinter,
      autoPrintReceipt: current.autoPrintReceipt,
      onboardingCompleted: true,
      onboardingVersion: 2,
    };
    try {
      await completeOnboarding(settings, newPin);
    } catch (error) {
      setSetupError(withHostFailure('Echec configuration', error));
      setCompleting(false);
    }
  };

  const stepIndex = steps.indexOf(wizardStep);
  const black = 'rounded-full bg-[#111] px-6 py-3 font-semibold text-white disabled:opacity-40';
  const white = 'rounded-full border border-black/10 bg-white px-6 py-3 font-semibold';

  return (
    <div className="min-h-full bg-[#f2ebd8] text-[#111]">
      <header className="flex items-center justify-between px-6 pt-10 pb-4">
        <span className="font-serif text-2xl font-semibold">VelmorPos</span>
        <span className="rounded-full bg-[#111] px-3 py-1 text-xs text-white">Setup</span>
      </header>
      <div className="flex gap-2 px-6">
        {steps.map((step, i) => (
          <span key={step} className={`h-1.5 flex-1 rounded-full ${i <= stepIndex ? 'bg-black' : 'bg-black/15'}`} />
        ))}
      </div>
      <main className="mx-auto flex max-w-xl flex-col items-center gap-5 px-6 py-10 text-center">
        {wizardStep === 'business' && (
          <>
            <div className="text-xs tracking-widest text-neutral-500 uppercase">Etape 1</div>
            <h1 className="font-serif text-3xl font-semibold">Langue et cafe</h1>
            <div className="grid w-full grid-cols-1 gap-3 sm:grid-cols-2">
              {languageCards.map((card) => (
                <button
                  key={card.value}
                  type="button"
                  data-language={card.value}
                  className={`rounded-2xl border border-black/10 p-4 text-left ${
                    chosenLanguage === card.value ? 'bg-[#111] text-white' : 'bg-white'
                  }`}
                  onClick={() => chooseLanguage(card.value)}
                >
                  <span className="block font-semibold">{card.label}</span>
                  <span className="block text-xs opacity-70">{card.hint}</span>
                </button>
              ))}
            </div>
            <label className="flex w-full flex-col gap-2 text-left text-sm font-semibold">
              Nom du cafe
              <input
                className="native-focus-ring rounded-2xl border border-black/10 bg-white px-4 py-3 text-base font-normal"
                placeholder="Cafe Atlas"
                maxLength={80}
                value={businessNameInput}
                onChange={(e) => {
                  nameTyped.current = true;
                  setBusinessNameInput(e.target.value);
                }}
              />
            </label>
            <button
              type="button"
              className={black}
              disabled={businessNameInput.trim() === ''}
              onClick={() => setWizardStep('telegram')}
            >
              Continuer <Chevron />
            </button>
          </>
        )}
        {wizardStep === 'telegram' && (
          <>
            <div className="text-xs tracking-widest text-neutral-500 uppercase">Etape 2</div>
            <h1 className="font-serif text-3xl font-semibold">Telegram</h1>
            <p className="text-neutral-600">Recevez chaque commande sur votre telephone, meme absent.</p>
            <div className="w-full rounded-2xl bg-white p-5 text-left">
              <div className="flex items-center gap-2 font-semibold">
                <span>📱</span>
                <span>Connectez-vous apres la configuration</span>
              </div>
              <p className="mt-2 text-sm text-neutral-600">
                Apres avoir termine ce setup, allez dans <strong>Parametres → Extensions → Telegram</strong> pour
                connecter votre compte en 30 secondes — aucun bot a creer.
              </p>
              <p className="mt-2 flex gap-2 text-sm text-neutral-600">
                <span className="text-green-600">✓</span>
                <span>Un bot partage pour toutes les installations — rien a configurer.</span>
              </p>
            </div>
            <div className="flex w-full flex-col gap-3 sm:flex-row sm:justify-center">
              <button type="button" className={white} onClick={() => setWizardStep('pin')}>
                Passer
              </button>
              <button type="button" className={black} onClick={() => setWizardStep('pin')}>
                Continuer <Chevron />
              </button>
            </div>
          </>
        )}
        {wizardStep === 'pin' && (
          <>
            <div className="text-xs tracking-widest text-neutral-500 uppercase">Etape 3</div>
            <h1 className="font-serif text-3xl font-semibold">Code admin</h1>
            <p className="text-neutral-600">Remplace le code par defaut. 4 a 6 chiffres.</p>
            {[
              { value: newPin, set: setNewPin, placeholder: 'Nouveau code' },
              { value: confirmPin, set: setConfirmPin, placeholder: 'Confirmer' },
            ].map((field) => (
              <input
                key={field.placeholder}
                className="native-focus-ring w-full rounded-2xl border border-black/10 bg-white px-4 py-3 text-center text-2xl tracking-[0.3em]"
                inputMode="numeric"
                autoComplete="off"
                placeholder={field.placeholder}
                value={field.value}
                onChange={(e) => field.set(pinDigits(e.target.value))}
              />
            ))}
            {setupError && (
              <p role="alert" className="text-sm text-red-600">
                {setupError}
              </p>
            )}
            <button
              type="button"
              className="flex items-center gap-2 rounded-full bg-green-600 px-6 py-3 font-semibold text-white disabled:opacity-40"
              disabled={completing || newPin.length < 4}
              onClick={() => void finish()}
            >
              {completing ? (
                <>
                  <span className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white" />
                  ...
                </>
              ) : (
                <>
                  Terminer <span aria-hidden="true">➤</span>
                </>
              )}
            </button>
          </>
        )}
      </main>
    </div>
  );
}
