#!/usr/bin/env node
// The host's layer rules, read from the sources (run by CTest):
//   - a file includes only its own folder or a lower layer; the subsystems of
//     one layer never include each other (they meet through src/server);
//   - by the same rule, a file names no namespace of a higher layer or of
//     another subsystem of its own layer (`staff::` in src/server, a forward
//     declaration `namespace brasvel::orders { ... }` in src/store);
//   - outside src/store no file names a SQL statement or prepares one.
// Usage: node scripts/check-layers.mjs <src folder>
// Prints each breach as "file:line: what" and exits 1 when there is one.
// Node's own modules only: it runs in the C++ build's tests.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve, sep } from 'node:path';

// Top folders of src/ by layer, lowest first. A folder may include its own
// files and any folder of a lower layer, nothing else.
const LAYERS = [
  ['common', 'config'],
  ['platform'],
  ['store'],
  ['server'],
  ['http', 'commands', 'staff', 'orders', 'backoffice', 'telegram'],
  ['app'],
];
// Files directly in src/ (main.cpp) stand with the composition root.
const ROOT_LAYER = LAYERS.length - 1;

const layerOf = new Map();
LAYERS.forEach((folders, rank) => folders.forEach((folder) => layerOf.set(folder, rank)));

// The namespace of each folder's code (brasvel::<name>), where it differs
// from the folder's name; common's own are brasvel and brasvel::json.
const NAMESPACE_OF = new Map([
  ['common', 'json'],
  ['commands', 'print'],
]);
const folderOfNamespace = new Map();
for (const folder of layerOf.keys()) folderOfNamespace.set(NAMESPACE_OF.get(folder) ?? folder, folder);
// `ns::` not qualified by anything but brasvel (boost::beast::http:: is not
// the transport's), or `namespace [brasvel::]ns`.
const NAMESPACE_USE = new RegExp(
  '(?:^|[^\\w:])(?:::)?(?:brasvel::)?(' + [...folderOfNamespace.keys()].join('|') + ')::' +
    '|\\bnamespace\\s+(?:brasvel::)?(' + [...folderOfNamespace.keys()].join('|') + ')\\b(?!\\s*=)',
  'g',
);

// Text of a SQL statement in a string literal: its opening words.
const SQL_TEXT = new RegExp(
  '"[^"]*\\b(' +
    [
      'SELECT\\s',
      'INSERT\\s+(OR\\s+[A-Z]+\\s+)?INTO\\b',
      'REPLACE\\s+INTO\\b',
      'UPDATE\\s+\\w+\\s+SET\\b',
      'DELETE\\s+FROM\\b',
      '(CREATE|DROP)\\s+(TABLE|INDEX|UNIQUE|TRIGGER|VIEW)\\b',
      'ALTER\\s+TABLE\\b',
      'PRAGMA\\s+\\w',
      'BEGIN\\s+(DEFERRED|IMMEDIATE|EXCLUSIVE|TRANSACTION)\\b',
      'SAVEPOINT\\s',
    ].join('|') +
    ')',
);
// Calls that take SQL text: SQLite's own and the store's.
const SQL_CALL = /\b(sqlite3_prepare\w*|sqlite3_exec|Statement::prepare|store::execute|store::run_batch)\s*\(/;

const srcArg = process.argv[2];
if (!srcArg) {
  console.error('usage: node scripts/check-layers.mjs <src folder>');
  process.exit(2);
}
const src = resolve(srcArg);

function walk(dir) {
  const files = [];
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...walk(path));
    else if (/\.(h|hpp|cpp|cc|in)$/.test(name)) files.push(path);
  }
  return files;
}

// A line of code without its string and character literals.
function withoutLiterals(line) {
  return line.replace(/"(?:[^"\\]|\\.)*"/g, '""').replace(/'(?:[^'\\]|\\.)*'/g, "''");
}

// A line without its // comment (a "//" inside a string literal is kept).
function code(line) {
  let inString = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (inString) {
      if (c === '\\') ++i;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === '/' && line[i + 1] === '/') {
      return line.slice(0, i);
    }
  }
  return line;
}

const breaches = [];
let checked = 0;
for (const file of walk(src)) {
  const rel = relative(src, file).split(sep).join('/');
  const folder = rel.includes('/') ? rel.slice(0, rel.indexOf('/')) : null;
  const rank = folder === null ? ROOT_LAYER : layerOf.get(folder);
  if (rank === undefined) {
    breaches.push(`${rel}: folder src/${folder} has no layer (add it to scripts/check-layers.mjs)`);
    continue;
  }
  ++checked;
  const lines = readFileSync(file, 'utf8').split('\n');
  let inBlockComment = false;
  lines.forEach((raw, index) => {
    const where = `${rel}:${index + 1}`;
    let line = raw;
    if (inBlockComment) {
      const end = line.indexOf('*/');
      if (end < 0) return;
      line = line.slice(end + 2);
      inBlockComment = false;
    }
    line = code(line);
    const open = line.indexOf('/*');
    if (open >= 0 && line.indexOf('*/', open) < 0) {
      line = line.slice(0, open);
      inBlockComment = true;
    }

    const include = /^\s*#\s*include\s*"([^"]+)"/.exec(line);
    if (include) {
      const target = include[1];
      const slash = target.indexOf('/');
      if (slash < 0) return;  // a file of its own folder
      const targetFolder = target.slice(0, slash);
      const targetRank = layerOf.get(targetFolder);
      if (targetFolder === folder) return;
      if (targetRank === undefined) {
        breaches.push(`${where}: includes "${target}" from src/${targetFolder}, which has no layer`);
      } else if (targetRank > rank) {
        breaches.push(`${where}: includes "${target}": src/${folder ?? ''} may not include a higher layer`);
      } else if (targetRank === rank && folder !== null) {
        breaches.push(
          `${where}: includes "${target}": src/${folder} and src/${targetFolder} sit side by side in one layer ` +
            '(they meet only through src/server)',
        );
      }
      return;
    }

    if (folder !== null) {
      for (const match of withoutLiterals(line).matchAll(NAMESPACE_USE)) {
        const named = match[1] ?? match[2];
        const namedFolder = folderOfNamespace.get(named);
        if (namedFolder === folder) continue;
        const namedRank = layerOf.get(namedFolder);
        if (namedRank > rank) {
          breaches.push(`${where}: names ${named}:: of src/${namedFolder}, a higher layer than src/${folder}`);
        } else if (namedRank === rank) {
          breaches.push(
            `${where}: names ${named}:: of src/${namedFolder}: src/${folder} and src/${namedFolder} sit side by side ` +
              'in one layer (they meet only through src/server)',
          );
        }
      }
    }

    if (folder === 'store') return;
    if (SQL_TEXT.test(line)) breaches.push(`${where}: SQL text outside src/store: ${raw.trim()}`);
    else if (SQL_CALL.test(line)) breaches.push(`${where}: prepares SQL outside src/store: ${raw.trim()}`);
  });
}

if (breaches.length > 0) {
  for (const breach of breaches) console.error(breach);
  console.error(`${breaches.length} layer rule(s) broken`);
  process.exit(1);
}
console.log(`${checked} files follow the layer rules`);
