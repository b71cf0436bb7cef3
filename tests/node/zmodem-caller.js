// A web-terminal caller for the end-to-end tests: zmodem.js receives the door's ZModem download and
// @xterm/headless is the caller's screen. The line is this process's standard input (the door's bytes)
// and standard output (the caller's). Once the file is in, the success screen must come and wait for the
// caller's Enter; Enter must then bring the closing screen.
//
// usage: node zmodem-caller.js FOLDER   (the received file is written there)
// Exit 0 when all that was seen; otherwise 1, with the reason and the screen on standard error.
'use strict';
const fs = require('fs');
const path = require('path');
const Zmodem = require('zmodem.js');
const { Terminal } = require('@xterm/headless');

const folder = process.argv[2];
const term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
// The door's bytes are CP437; the texts looked for are ASCII, so Latin-1 shows them as well.
const show = (octets) => term.write(Buffer.from(octets).toString('latin1'));
const send = (octets) => process.stdout.write(Buffer.from(octets));
term.onData((answer) => send(Buffer.from(answer, 'latin1')));  // the terminal's answers to the probes

const screen = () => {
  const rows = [];
  const buffer = term.buffer.active;
  for (let row = 0; row < term.rows; ++row) rows.push(buffer.getLine(buffer.viewportY + row).translateToString(true));
  return rows.join('\n');
};
const fail = (why) => {
  process.stderr.write(`zmodem-caller: ${why}\n--- screen ---\n${screen()}\n`);
  process.exit(1);
};
const until = (what, test, ms) => new Promise((resolve) => {
  const deadline = Date.now() + ms;
  const look = () => {
    if (test()) return resolve();
    if (Date.now() > deadline) return fail(`no ${what} within ${ms} ms`);
    setTimeout(look, 50);
  };
  look();
});

let transferEnded = false;
let afterTransfer = '';  // everything shown once the session was over
const sentry = new Zmodem.Sentry({
  to_terminal: (octets) => {
    if (transferEnded) afterTransfer += Buffer.from(octets).toString('latin1');
    show(octets);
  },
  sender: send,
  on_retract: () => {},
  on_detect: (detection) => {
    const session = detection.confirm();
    if (session.type !== 'receive') fail('the door offered to receive, not to send');
    session.on('offer', (offer) => {
      const parts = [];
      offer.on('input', (payload) => parts.push(Buffer.from(payload)));
      offer.accept().then(() => fs.writeFileSync(path.join(folder, offer.get_details().name), Buffer.concat(parts)));
    });
    session.on('session_end', () => { transferEnded = true; });
    session.start();
  },
});
process.stdin.on('data', (chunk) => {
  try {
    sentry.consume(chunk);
  } catch (error) {
    fail(`zmodem.js: ${error}`);
  }
});
process.stdin.on('end', () => fail('the line closed'));

const kSuccess = 'From this end, it appears you have successfully downloaded';
const kPause = 'Press <ENTER> to Continue';
const kClosing = "The Fenwold BBS is the world's exclusive home of Trovander";
(async () => {
  await until('end of the transfer', () => transferEnded, 60000);
  await until('success screen', () => screen().includes(kSuccess) && screen().includes(kPause), 15000);
  // The pause waits for the caller: nothing the receiver sent at its end answers it.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  if (!screen().includes(kSuccess) || afterTransfer.includes(kClosing)) fail('the success screen did not wait for Enter');
  send(Buffer.from('\r'));
  await until('closing screen', () => screen().includes(kClosing), 15000);
  process.exit(0);
})();
