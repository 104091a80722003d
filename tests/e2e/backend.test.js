// The backend stand-in against a STOMP client that nobody here wrote, so that the other tests do not merely agree with
// our own reading of the protocol.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Backend } from '../../simulators/backend/Backend.js';
import { connectPeer } from '../../simulators/backend/peer.js';

test('exchanges accented bodies and escaped headers with @stomp/stompjs', async (t) => {
  const backend = await new Backend().start();
  const peer = connectPeer(backend.url, (message) => ({ body: message.body, headers: { echo: message.headers.note } }));
  t.after(async () => {
    await peer.deactivate({ force: true });
    await backend.stop();
  });

  const session = await backend.sessions.take();
  const note = 'a:b\nc\\d';
  session.write(session.frame('"Hélène\n\nŒuvre"', { note }));
  const reply = await session.replies.take();
  assert.equal(reply.body, '"Hélène\n\nŒuvre"');
  assert.equal(reply.headers.echo, note);
});
