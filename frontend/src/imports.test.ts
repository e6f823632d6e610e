// @vitest-environment node
// The page's folders depend one way: features never import each other, shared
// code never imports a feature, and nothing imports the app, which alone knows
// every feature (its route table loads their screens).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const root = dirname(fileURLToPath(import.meta.url));

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

// "app", "feature <name>" or "shared", for a path relative to src.
function area(path: string): string {
  const [top, name] = path.split('/');
  if (top === 'app') return 'app';
  if (top === 'features') return `feature ${name}`;
  return 'shared';
}

interface Edge {
  from: string;
  to: string;
}

// Every import of a file of src by another: static, re-export and dynamic.
function edges(): Edge[] {
  return sourceFiles(root).flatMap((file) => {
    const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
    return importedFiles
      .filter(({ fileName }) => fileName.startsWith('.'))
      .map(({ fileName }) => ({
        from: relative(root, file).split('\\').join('/'),
        to: relative(root, resolve(dirname(file), fileName)).split('\\').join('/'),
      }));
  });
}

function forbidden({ from, to }: Edge): string | null {
  const source = area(from);
  const target = area(to);
  if (source === target || source === 'app') return null;
  if (target === 'app') return 'only the entry page loads the app';
  if (source === 'shared') return 'shared code imports a feature';
  if (target !== 'shared') return 'a feature imports another feature';
  return null;
}

describe('imports', () => {
  const all = edges();

  it('reads the imports of every file', () => {
    expect(all.length).toBeGreaterThan(100);
    expect(all).toContainEqual({ from: 'app/routes.ts', to: 'features/orders/screens/Waiter' });
    expect(all).toContainEqual({ from: 'features/orders/calls.ts', to: 'sync/loads' });
  });

  it.each([
    ['features/orders/calls.ts', 'features/floor/model', 'a feature imports another feature'],
    ['features/orders/calls.ts', 'features/orders/closingReport', 'allowed'],
    ['features/orders/calls.ts', 'sync/loads', 'allowed'],
    ['components/TopBar.tsx', 'features/staff/calls', 'shared code imports a feature'],
    ['test/support.ts', 'features/floor/calls', 'shared code imports a feature'],
    ['sync/live.ts', 'app/routes', 'only the entry page loads the app'],
    ['app/routes.ts', 'features/settings/screens/Backup', 'allowed'],
  ])('%s importing %s: %s', (from, to, verdict) => {
    expect(forbidden({ from, to }) ?? 'allowed').toBe(verdict);
  });

  it('no file breaks the rules', () => {
    const broken = all.flatMap((edge) => {
      const why = forbidden(edge);
      return why ? [`${edge.from} imports ${edge.to}: ${why}`] : [];
    });
    expect(broken).toEqual([]);
  });
});
