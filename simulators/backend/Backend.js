// Plays the backend: a STOMP server over a WebSocket, which can also misbehave on request.
import { once } from 'node:events';
import http from 'node:http';
import https from 'node:https';
import { WebSocketServer } from 'ws';
import { decodeFrame, encodeFrame } from './stomp.js';

/** What has arrived and was not taken yet. */
export class Inbox {
  items = [];
  #takers = [];

  constructor(what) {
    this.what = what;
  }

  put(item) {
    if (this.#takers.length > 0) this.#takers.shift()(item);
    else this.items.push(item);
  }

  /** A `timeout` of 0 waits for ever. */
  async take(timeout = 30_000) {
    if (this.items.length > 0) return this.items.shift();
    return new Promise((resolve, reject) => {
      const timer = timeout && setTimeout(() => reject(new Error(`no ${this.what} within ${timeout} ms`)), timeout);
      this.#takers.push((item) => {
        clearTimeout(timer);
        resolve(item);
      });
    });
  }
}

/** One WebSocket connection. */
class Session {
  /** Every frame up to the opening message. */
  opening = [];
  /** The SEND frames that follow it. */
  replies = new Inbox('reply');
  #subscriptions = new Map();
  #messages = 0;
  #opened = false;

  constructor(backend, socket, request) {
    this.socket = socket;
    this.handshake = request;
    this.id = request.headers.agentsessionid;
    /** Gives the close code. */
    this.closed = new Promise((resolve) => socket.on('close', resolve));
    socket.on('error', () => {});
    socket.on('message', (bytes) => this.#receive(backend, decodeFrame(bytes)));
  }

  #receive(backend, frame) {
    if (this.#opened) return this.replies.put(frame);
    this.opening.push(frame);
    if (frame.command === 'CONNECT') {
      backend.onConnect(this);
    } else if (frame.command === 'SUBSCRIBE') {
      this.#subscriptions.set(frame.headers.destination, frame.headers.id);
    } else if (frame.headers.destination === '/messages/openSession') {
      this.#opened = true;
      backend.sessions.put(this);
    }
  }

  accept() {
    this.write(encodeFrame('CONNECTED', { version: '1.2', 'heart-beat': '0,0' }));
  }

  /** The MESSAGE frame for a request, or for a raw body, on the topic of the request's card. */
  frame(request, headers = {}) {
    const raw = typeof request === 'string' || Buffer.isBuffer(request);
    const destination = `/topic/${request.command?.startsWith('VITALE') ? 'vitale' : 'cps'}/${this.id}`;
    return encodeFrame('MESSAGE', {
      destination,
      subscription: this.#subscriptions.get(destination),
      'message-id': ++this.#messages,
      'content-type': 'application/json',
      ...headers,
    }, raw ? request : JSON.stringify(request));
  }

  /** As one WebSocket message. */
  write(bytes, { binary = false } = {}) {
    this.socket.send(bytes, { binary });
  }

  async nextReply(timeout) {
    return JSON.parse((await this.replies.take(timeout)).body);
  }

  async ask(command, members = {}, timeout = undefined) {
    this.write(this.frame({ command, ...members }));
    return this.nextReply(timeout);
  }
}

export class Backend {
  /** The sessions that have sent their opening message. */
  sessions = new Inbox('opened session');
  /** Replace to refuse handshakes. */
  acceptsHandshake = () => true;
  /** Replace to answer a CONNECT frame otherwise. */
  onConnect = (session) => session.accept();
  #server;
  #sockets = new Set();

  /** `tls` holds a key and a certificate. */
  constructor({ port = 0, tls } = {}) {
    this.port = port;
    this.scheme = tls ? 'wss' : 'ws';
    this.#server = tls ? https.createServer(tls) : http.createServer();
    this.#server.on('connection', (socket) => {
      this.#sockets.add(socket);
      socket.on('close', () => this.#sockets.delete(socket));
    });
    new WebSocketServer({
      server: this.#server,
      path: '/orx-agent-backend',
      verifyClient: ({ req }) => this.acceptsHandshake(req),
    }).on('connection', (socket, request) => new Session(this, socket, request))
      .on('error', () => {}); // Repeats the HTTP server's, which start() reports.
  }

  get url() {
    return `${this.scheme}://localhost:${this.port}`;
  }

  /** After a stop, on the same port. */
  async start() {
    await once(this.#server.listen(this.port, '127.0.0.1'), 'listening');
    this.port = this.#server.address().port;
    return this;
  }

  /** As a crash would: without a close frame. */
  async stop() {
    const closed = new Promise((resolve) => this.#server.close(resolve));
    for (const socket of this.#sockets) socket.destroy();
    await closed;
  }
}
