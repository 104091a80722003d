// A strict STOMP 1.2 codec for the server side, written apart from the agent's so that each checks the other.
import assert from 'node:assert/strict';

const ESCAPES = { '\r': '\\r', '\n': '\\n', ':': '\\c', '\\': '\\\\' };
const UNESCAPES = Object.fromEntries(Object.entries(ESCAPES).map(([plain, escaped]) => [escaped, plain]));
const isOpening = (command) => command === 'CONNECT' || command === 'CONNECTED';

export function encodeFrame(command, headers = {}, body = '') {
  const bytes = Buffer.from(body);
  const escape = (text) => (isOpening(command) ? text : text.replace(/[\r\n:\\]/g, (c) => ESCAPES[c]));
  const lines = Object.entries({ ...headers, 'content-length': bytes.length })
    .map(([name, value]) => `${escape(name)}:${escape(String(value))}\n`);
  return Buffer.concat([Buffer.from(`${command}\n${lines.join('')}\n`), bytes, Buffer.of(0)]);
}

/** Throws unless `bytes` is exactly one well-formed frame. */
export function decodeFrame(bytes) {
  const headEnd = bytes.indexOf('\n\n');
  assert.ok(headEnd > 0, 'a blank line ends the headers');
  assert.equal(bytes.at(-1), 0, 'a NUL ends the frame');

  const [command, ...lines] = bytes.toString('utf8', 0, headEnd).split('\n');
  const unescape = (text) => (isOpening(command) ? text
    : text.replace(/\\.?/g, (escape) => UNESCAPES[escape] ?? assert.fail(`undefined escape ${escape}`)));
  const headers = {};
  for (const line of lines) {
    const [, name, value] = line.match(/^([^:]+):(.*)$/) ?? assert.fail(`not a header: ${line}`);
    headers[unescape(name)] ??= unescape(value);
  }

  const body = bytes.subarray(headEnd + 2, -1);
  if ('content-length' in headers) assert.equal(headers['content-length'], String(body.length), 'content-length');
  else assert.ok(!body.includes(0), 'a NUL in a body needs a content-length');
  return { command, headers, body: new TextDecoder('utf-8', { fatal: true }).decode(body), raw: bytes.toString() };
}
