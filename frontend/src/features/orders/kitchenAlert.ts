// The kitchen's new-order alert: a short vibration and one quiet beep. One
// audio context serves every beep (browsers cap the live ones), made on the
// first alert and resumed before each beep; a beep that cannot play is skipped.
let context: AudioContext | null = null;

type AudioContextClass = new () => AudioContext;

function audioContext(): AudioContext | null {
  if (context) return context;
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return null;
  context = new Ctor();
  return context;
}

// A resume that only lands much later (after the next tap) plays nothing then.
const STALE_MS = 1000;

async function beep(): Promise<void> {
  const asked = Date.now();
  const ctx = audioContext();
  if (!ctx) return;
  if (ctx.state !== 'running') await ctx.resume();
  if (ctx.state !== 'running' || Date.now() - asked > STALE_MS) return;
  const oscillator = ctx.createOscillator();
  const gain = ctx.createGain();
  oscillator.frequency.value = 880;
  gain.gain.value = 0.035;
  oscillator.connect(gain);
  gain.connect(ctx.destination);
  const start = ctx.currentTime;
  oscillator.start(start);
  oscillator.stop(start + 0.16);
}

export function alertNewOrder(): void {
  try {
    navigator.vibrate?.([80, 40, 80]);
  } catch {
    // No vibration on this device.
  }
  beep().catch(() => {});
}

// Test support.
export function resetKitchenAlertForTests(): void {
  context = null;
}
