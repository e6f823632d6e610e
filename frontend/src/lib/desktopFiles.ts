// File dialogs and files through the desktop window. The window lets the page
// read only a file its open dialog gave, and write only one its save dialog
// gave. Files move in pieces of PIECE bytes, base64, so that no message is
// large, and the page gives the browser a turn between pieces; a file's size
// can be asked before any piece moves. Loaded on
// first use, only inside the desktop window.
import { shell } from './bridge';

// A file dialog's filter: extensions without the dot.
export interface FileFilter {
  name: string;
  extensions: string[];
}

// Bytes of the file moved so far, of all.
export type FileProgress = (done: number, total: number) => void;

export const PIECE = 1 << 20;

// The chosen path, or null when the dialog was cancelled.
export function openFileDialog(filters: FileFilter[]): Promise<string | null> {
  return shell<string | null>('dialog.open', { filters });
}

export function saveFileDialog(filters: FileFilter[], defaultName: string): Promise<string | null> {
  return shell<string | null>('dialog.save', { filters, defaultName });
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// An empty Blob's data URL may have no comma: its data is then empty.
function toBase64(bytes: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      const comma = url.indexOf(',');
      resolve(comma < 0 ? '' : url.slice(comma + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsDataURL(bytes);
  });
}

type Base64Decoder = { fromBase64?: (text: string) => Uint8Array };

function fromBase64(text: string): Uint8Array {
  const native = Uint8Array as unknown as Base64Decoder;
  if (native.fromBase64) return native.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The file's size, asked alone: a read of no bytes moves no piece.
export async function fileSize(path: string): Promise<number> {
  return (await shell<{ size: number }>('fs.readTextFile', { path, offset: 0, length: 0 })).size;
}

// The file's bytes. A file that changes size while it is read fails.
export async function readFile(path: string, onProgress?: FileProgress): Promise<Blob> {
  const parts: Uint8Array[] = [];
  let offset = 0;
  let size: number | null = null;
  for (;;) {
    const piece = await shell<{ data: string; size: number }>('fs.readTextFile', { path, offset, length: PIECE });
    if (size !== null && piece.size !== size) throw new Error(`fs.readTextFile: ${path} changed while it was read`);
    size = piece.size;
    const bytes = fromBase64(piece.data);
    parts.push(bytes);
    offset += bytes.length;
    if (offset > size || (bytes.length === 0 && offset < size)) {
      throw new Error(`fs.readTextFile: ${path} changed while it was read`);
    }
    onProgress?.(offset, size);
    if (offset === size) break;
    await nextTask();
  }
  return new Blob(parts as BlobPart[]);
}

// Writes the bytes of `file` to `path`; the old file stays whole until the
// last piece is in. A piece's end is worked out, not asked of the piece: a
// slice's size can cost a wait on the browser's blob store.
export async function writeFile(path: string, file: Blob, onProgress?: FileProgress): Promise<void> {
  const size = file.size;
  for (let offset = 0; ; ) {
    const end = Math.min(offset + PIECE, size);
    const done = end === size;
    await shell<null>('fs.writeTextFile', { path, offset, data: await toBase64(file.slice(offset, end)), done });
    offset = end;
    onProgress?.(offset, size);
    if (done) return;
    await nextTask();
  }
}
