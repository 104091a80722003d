// A client on @stomp/stompjs that behaves like the agent but touches no card.
import { randomUUID } from 'node:crypto';
import { Client } from '@stomp/stompjs';
import { WebSocket } from 'ws';

/** `answer` turns a message and the session id into the body and headers of its reply. */
export function connectPeer(baseUrl, answer) {
  const id = randomUUID();
  const client = new Client({
    webSocketFactory: () => new WebSocket(`${baseUrl}/orx-agent-backend`, { headers: { agentSessionId: id }, family: 4 }),
    onConnect() {
      for (const side of ['cps', 'vitale']) {
        client.subscribe(`/topic/${side}/${id}`, (message) => {
          client.publish({ destination: `/messages/${side}/${id}`, ...answer(message, id) });
        });
      }
      client.publish({ destination: '/messages/openSession', body: JSON.stringify({ agentSessionId: id }) });
    },
  });
  client.activate();
  return client;
}
