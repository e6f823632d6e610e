// The heavy work on backup files, done on their bytes in one pass, a chunk at
// a time, without building the document: whether a text is one JSON value,
// and the host's export written again indented by 2 as JSON.stringify(value,
// null, 2) lays it out (its strings and numbers kept exactly as the host wrote
// them). Runs in the backup worker (backup.worker.ts), or in the page when no
// worker can start.

// What a pass over a file does: `indent` checks the host's export and writes
// it again indented; `check` checks a chosen file, whose bytes (without a
// leading byte-order mark) are then sent as they are.
export type BackupJob = { kind: 'indent' | 'check'; input: Blob };

export type BackupJobResult = { ok: true; output: Blob } | { ok: false };

// Bytes of the input read so far, of all.
export type JobProgress = (done: number, total: number) => void;

const CHUNK = 1 << 20;

// Scanner states.
const VALUE = 0; // a value must come
const VALUE_OR_CLOSE = 1; // just after '['
const KEY_OR_CLOSE = 2; // just after '{'
const KEY = 3; // after ',' in an object
const COLON = 4; // after a member's name
const AFTER = 5; // after a value: ',', a closing bracket, or the end
const STRING = 6;
const ESCAPE = 7;
const UNICODE = 8;
const LITERAL = 9;
const MINUS = 10; // number states: after '-'
const ZERO = 11; // a leading 0
const INT = 12;
const DOT = 13;
const FRACTION = 14;
const E = 15; // after 'e' or 'E'
const E_SIGN = 16;
const EXPONENT = 17;
const DONE = 18; // the value is whole; only blanks may follow
const FAILED = 19;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON_BYTE = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const NEWLINE = 0x0a;
const SPACE = 0x20;

const isBlank = (b: number) => b === SPACE || b === NEWLINE || b === 0x09 || b === 0x0d;
const isDigit = (b: number) => b >= 0x30 && b <= 0x39;
const isHex = (b: number) => isDigit(b) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66);
// The bytes that may follow a backslash, 'u' apart.
const ESCAPES = new Set([QUOTE, BACKSLASH, 0x2f, 0x62, 0x66, 0x6e, 0x72, 0x74]);
const encode = (text: string) => new TextEncoder().encode(text);
const LITERALS = new Map([
  [0x74, encode('true')],
  [0x66, encode('false')],
  [0x6e, encode('null')],
]);

// One pass over a JSON text given in pieces of bytes: push each, then end.
export class JsonPass {
  private state = VALUE;
  // The open brackets, innermost last.
  private readonly stack: number[] = [];
  // Whether the innermost container has no member yet.
  private empty = false;
  private literal: Uint8Array = LITERALS.get(0x74)!;
  private literalAt = 0;
  private hexLeft = 0;
  // UTF-8 in strings: continuation bytes still due, and the range of the next.
  private utf8Left = 0;
  private utf8Low = 0x80;
  private utf8High = 0xbf;
  // Whether the string being read names a member.
  private keyString = false;
  // The text written again: full buffers, then the one being filled.
  private readonly pieces: Uint8Array[] = [];
  private out = new Uint8Array(0);
  private at = 0;

  constructor(private readonly indent: boolean) {}

  // False once the text cannot be JSON.
  push(bytes: Uint8Array): boolean {
    for (let i = 0; i < bytes.length && this.state !== FAILED; ) {
      if (this.step(bytes[i])) i += 1;
    }
    return this.state !== FAILED;
  }

  // Whether the whole text was one JSON value.
  end(): boolean {
    if (this.state >= ZERO && this.state <= EXPONENT && this.state !== DOT && this.state !== E && this.state !== E_SIGN) {
      this.closeValue();
    }
    if (this.state === AFTER && this.stack.length === 0) this.state = DONE;
    return this.state === DONE;
  }

  // The text written again, once the pass has ended.
  output(): Blob {
    return new Blob([...this.pieces, this.out.subarray(0, this.at)] as BlobPart[], { type: 'application/json' });
  }

  private put(b: number): void {
    if (!this.indent) return;
    if (this.at === this.out.length) {
      if (this.at > 0) this.pieces.push(this.out);
      this.out = new Uint8Array(CHUNK);
      this.at = 0;
    }
    this.out[this.at++] = b;
  }

  private newline(depth: number): void {
    if (!this.indent) return;
    this.put(NEWLINE);
    for (let n = 0; n < depth * 2; n += 1) this.put(SPACE);
  }

  // A value or a member begins: the first of its container goes on a new line.
  private beginMember(): void {
    if (this.empty) {
      this.empty = false;
      this.newline(this.stack.length);
    }
  }

  private closeValue(): void {
    this.state = this.stack.length === 0 ? DONE : AFTER;
  }

  private fail(): boolean {
    this.state = FAILED;
    return true;
  }

  // Takes one byte; false when the byte ends a number and must be read again.
  private step(b: number): boolean {
    switch (this.state) {
      case VALUE:
      case VALUE_OR_CLOSE:
      case KEY_OR_CLOSE:
      case KEY:
        return this.begin(b);
      case COLON:
        if (isBlank(b)) return true;
        if (b !== COLON_BYTE) return this.fail();
        this.put(COLON_BYTE);
        this.put(SPACE);
        this.state = VALUE;
        return true;
      case AFTER:
        return this.after(b);
      case STRING:
        return this.inString(b);
      case ESCAPE:
        if (b === 0x75) {
          this.hexLeft = 4;
          this.state = UNICODE;
        } else if (ESCAPES.has(b)) {
          this.state = STRING;
        } else {
          return this.fail();
        }
        this.put(b);
        return true;
      case UNICODE:
        if (!isHex(b)) return this.fail();
        this.put(b);
        this.hexLeft -= 1;
        if (this.hexLeft === 0) this.state = STRING;
        return true;
      case LITERAL:
        if (b !== this.literal[this.literalAt]) return this.fail();
        this.put(b);
        this.literalAt += 1;
        if (this.literalAt === this.literal.length) this.closeValue();
        return true;
      case DONE:
        return isBlank(b) ? true : this.fail();
      default:
        return this.inNumber(b);
    }
  }

  private begin(b: number): boolean {
    if (isBlank(b)) return true;
    const state = this.state;
    if ((state === VALUE_OR_CLOSE && b === CLOSE_ARRAY) || (state === KEY_OR_CLOSE && b === CLOSE_OBJECT)) {
      return this.close(b);
    }
    if (state === KEY_OR_CLOSE || state === KEY) {
      if (b !== QUOTE) return this.fail();
      this.beginMember();
      this.put(b);
      this.keyString = true;
      this.state = STRING;
      return true;
    }
    this.beginMember();
    if (b === QUOTE) {
      this.keyString = false;
      this.state = STRING;
    } else if (b === OPEN_OBJECT || b === OPEN_ARRAY) {
      this.stack.push(b);
      this.empty = true;
      this.state = b === OPEN_OBJECT ? KEY_OR_CLOSE : VALUE_OR_CLOSE;
    } else if (b === 0x2d) {
      this.state = MINUS;
    } else if (b === 0x30) {
      this.state = ZERO;
    } else if (isDigit(b)) {
      this.state = INT;
    } else if (LITERALS.has(b)) {
      this.literal = LITERALS.get(b)!;
      this.literalAt = 1;
      this.state = LITERAL;
    } else {
      return this.fail();
    }
    this.put(b);
    return true;
  }

  private after(b: number): boolean {
    if (isBlank(b)) return true;
    const open = this.stack[this.stack.length - 1];
    if (b === COMMA && open !== undefined) {
      this.put(COMMA);
      this.newline(this.stack.length);
      this.state = open === OPEN_OBJECT ? KEY : VALUE;
      return true;
    }
    if ((b === CLOSE_OBJECT && open === OPEN_OBJECT) || (b === CLOSE_ARRAY && open === OPEN_ARRAY)) return this.close(b);
    return this.fail();
  }

  private close(b: number): boolean {
    this.stack.pop();
    if (!this.empty) this.newline(this.stack.length);
    this.empty = false;
    this.put(b);
    this.closeValue();
    return true;
  }

  private inString(b: number): boolean {
    if (this.utf8Left > 0) {
      if (b < this.utf8Low || b > this.utf8High) return this.fail();
      this.utf8Left -= 1;
      this.utf8Low = 0x80;
      this.utf8High = 0xbf;
    } else if (b === QUOTE) {
      this.put(b);
      if (this.keyString) this.state = COLON;
      else this.closeValue();
      return true;
    } else if (b === BACKSLASH) {
      this.state = ESCAPE;
    } else if (b < 0x20) {
      return this.fail();
    } else if (b >= 0x80 && !this.utf8Lead(b)) {
      return this.fail();
    }
    this.put(b);
    return true;
  }

  // A UTF-8 lead byte: how many continuation bytes follow, and the range of
  // the first (no overlong forms, no surrogates, nothing past U+10FFFF).
  private utf8Lead(b: number): boolean {
    if (b >= 0xc2 && b <= 0xdf) this.utf8Left = 1;
    else if (b >= 0xe0 && b <= 0xef) this.utf8Left = 2;
    else if (b >= 0xf0 && b <= 0xf4) this.utf8Left = 3;
    else return false;
    if (b === 0xe0) this.utf8Low = 0xa0;
    else if (b === 0xed) this.utf8High = 0x9f;
    else if (b === 0xf0) this.utf8Low = 0x90;
    else if (b === 0xf4) this.utf8High = 0x8f;
    return true;
  }

  private inNumber(b: number): boolean {
    const digit = isDigit(b);
    switch (this.state) {
      case MINUS:
        if (!digit) return this.fail();
        this.state = b === 0x30 ? ZERO : INT;
        break;
      case ZERO:
      case INT:
        if (digit && this.state === INT) break;
        if (b === 0x2e) this.state = DOT;
        else if (b === 0x65 || b === 0x45) this.state = E;
        else return this.endNumber();
        break;
      case DOT:
        if (!digit) return this.fail();
        this.state = FRACTION;
        break;
      case FRACTION:
        if (digit) break;
        if (b === 0x65 || b === 0x45) this.state = E;
        else return this.endNumber();
        break;
      case E:
        if (b === 0x2b || b === 0x2d) this.state = E_SIGN;
        else if (digit) this.state = EXPONENT;
        else return this.fail();
        break;
      case E_SIGN:
        if (!digit) return this.fail();
        this.state = EXPONENT;
        break;
      case EXPONENT:
        if (!digit) return this.endNumber();
        break;
      default:
        return this.fail();
    }
    this.put(b);
    return true;
  }

  // A byte after a whole number ends it, and is read again.
  private endNumber(): boolean {
    this.closeValue();
    return false;
  }
}

// Runs a job over its input, a chunk at a time: a text not JSON gives no output.
export async function runBackupJob(job: BackupJob, onProgress: JobProgress): Promise<BackupJobResult> {
  let input = job.input;
  // A byte-order mark is no part of the JSON text.
  const head = new Uint8Array(await input.slice(0, 3).arrayBuffer());
  if (head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf) input = input.slice(3);
  const pass = new JsonPass(job.kind === 'indent');
  for (let at = 0; at < input.size; at += CHUNK) {
    const bytes = new Uint8Array(await input.slice(at, at + CHUNK).arrayBuffer());
    if (!pass.push(bytes)) return { ok: false };
    onProgress(Math.min(at + CHUNK, input.size), input.size);
  }
  if (!pass.end()) return { ok: false };
  return { ok: true, output: job.kind === 'indent' ? pass.output() : input };
}
