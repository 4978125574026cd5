// kavent-headless.js under node ends with the native build's exit statuses:
// 0 for a run whose expectations held, 1 for one that failed, 2 for a usage
// error, 3 when the program crashed. The crash is a trap made for the test:
// a preloaded script makes one of the program's calls out to JavaScript, in
// the middle of the run (the first once the first shot is there), throw the
// RuntimeError a trap throws. A count of calls placed it there once, until
// the program came to make fewer calls than the count in the whole run.
//
//   node headless_exit_test.mjs KAVENT-HEADLESS.JS WORK-DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { check, commandLine, freshDir, report } from './common.mjs';

const [headless, workArg] = commandLine('headless_exit_test.mjs KAVENT-HEADLESS.JS WORK-DIR', 2);
const work = freshDir(workArg);
const script = (name, text) => {
  fs.writeFileSync(path.join(work, name), text);
  return name;
};
const trap = path.join(work, 'trap.cjs');
fs.writeFileSync(trap, `
const fs = require('fs');
const instantiate = WebAssembly.instantiate;
let trapped = false;
WebAssembly.instantiate = function (source, imports) {
  for (const space of Object.values(imports)) {
    for (const [name, f] of Object.entries(space)) {
      if (typeof f !== 'function') continue;
      space[name] = function () {
        if (!trapped && fs.existsSync('a.png')) {
          trapped = true;
          throw new WebAssembly.RuntimeError('remainder by zero');
        }
        return f.apply(this, arguments);
      };
    }
  }
  return instantiate.call(this, source, imports);
};
`);

const run = script('run.txt', 'wait 500\nkey +\nwait 100\nshot a.png\nkey +\nwait 100\nshot b.png\n');
const cases = [
  { what: 'a run whose expectations held', args: [run], status: 0, says: '' },
  { what: 'a failed expectation', args: [script('fail.txt', 'wait 10\nexpect-exit 42\n')],
    status: 1, says: 'expected exit code 42' },
  { what: 'a usage error', args: ['--bogus'], status: 2, says: 'unknown option --bogus' },
  { what: 'a trap of the program', preload: trap, args: [run], status: 3,
    says: 'kavent-headless: the program crashed: remainder by zero' },
];
for (const c of cases) {
  const node = c.preload ? ['-r', c.preload] : [];
  const result = spawnSync('node', [...node, path.resolve(headless), ...c.args],
                           { cwd: work, encoding: 'utf8', timeout: 60000 });
  check(result.status === c.status,
        `${c.what}: exit status ${result.status}, expected ${c.status}`);
  check(result.stderr.includes(c.says), `${c.what}: says "${c.says}" (${result.stderr.trim()})`);
  if (c.preload) {
    check(!fs.existsSync(path.join(work, 'b.png')), `${c.what}: the run ended there, no second shot`);
  }
  for (const shot of ['a.png', 'b.png']) fs.rmSync(path.join(work, shot), { force: true });
}
report('all exit status checks passed');
