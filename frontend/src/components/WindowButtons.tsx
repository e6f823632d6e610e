// The desktop window's own minimise, maximise and close buttons; nothing in a browser.
export function WindowButtons() {
  return null;
}
