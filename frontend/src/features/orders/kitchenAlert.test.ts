import { afterEach, describe, expect, it, vi } from 'vitest';
import { alertNewOrder, resetKitchenAlertForTests } from './kitchenAlert';

// An audio context that starts suspended and records what it is asked.
function installAudio(resume: () => Promise<void> = () => Promise.resolve()) {
  const made: FakeContext[] = [];
  const beeps: Array<{ frequency: number; gain: number; start: number; stop: number }> = [];
  class FakeContext {
    state = 'suspended';
    currentTime = 2;
    destination = {};
    resumes = 0;
    constructor() {
      made.push(this);
    }
    async resume() {
      this.resumes += 1;
      await resume();
      this.state = 'running';
    }
    createGain() {
      return { gain: { value: 1 }, connect: () => {} };
    }
    createOscillator() {
      const oscillator = {
        frequency: { value: 440 },
        output: { gain: { value: 0 } },
        startedAt: 0,
        connect: (node: { gain: { value: number } }) => (oscillator.output = node),
        start: (at: number) => (oscillator.startedAt = at),
        stop: (at: number) =>
          beeps.push({ frequency: oscillator.frequency.value, gain: oscillator.output.gain.value, start: oscillator.startedAt, stop: at }),
      };
      return oscillator;
    }
  }
  vi.stubGlobal('AudioContext', FakeContext);
  const vibrate = vi.fn();
  vi.stubGlobal('navigator', { vibrate });
  return { made, beeps, vibrate };
}

afterEach(() => {
  resetKitchenAlertForTests();
  vi.unstubAllGlobals();
});

describe('the new-order alert', () => {
  it('makes one context on the first alert, resumes it before each beep and plays 160 ms at 880 Hz', async () => {
    const audio = installAudio();
    alertNewOrder();
    await vi.waitFor(() => expect(audio.beeps).toHaveLength(1));
    audio.made[0].state = 'suspended';
    alertNewOrder();
    await vi.waitFor(() => expect(audio.beeps).toHaveLength(2));
    expect(audio.made).toHaveLength(1);
    expect(audio.made[0].resumes).toBe(2);
    expect(audio.beeps[0]).toEqual({ frequency: 880, gain: 0.035, start: 2, stop: 2.16 });
    expect(audio.vibrate).toHaveBeenCalledWith([80, 40, 80]);
  });

  it('skips a beep that cannot play, and works without vibration or audio', async () => {
    const audio = installAudio(() => Promise.reject(new Error('not allowed')));
    expect(() => alertNewOrder()).not.toThrow();
    await vi.waitFor(() => expect(audio.made[0].resumes).toBe(1));
    expect(audio.beeps).toEqual([]);
    vi.unstubAllGlobals();
    resetKitchenAlertForTests();
    vi.stubGlobal('AudioContext', undefined);
    vi.stubGlobal('navigator', {});
    expect(() => alertNewOrder()).not.toThrow();
  });
});
