import { connectPeer } from '../simulators/backend/peer.js';

connectPeer(process.argv[2], (message, agentSessionId) => ({
  body: JSON.stringify({ agentSessionId, booleanValue: Boolean(JSON.parse(message.body).command) }),
}));
