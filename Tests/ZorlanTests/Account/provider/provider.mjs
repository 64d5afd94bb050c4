// A local stand-in for the account service that the account tests sign in against: a real OpenID provider for the
// browser sign-in and the token endpoint, plus the service's own bootstrap, account and logout endpoints.
//
// It listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it answers. The "browser" of a
// test must keep cookies: the provider carries a sign-in from one redirect to the next in them. There is no login
// page; the script signs the one test account in and grants what the client asked for itself, or ends the next
// sign-in with "access_denied" after POST /test/deny. GET /test/record tells a test what the service saw.
import http from 'node:http';

import Provider from 'oidc-provider';

const account = { id: '6F1E2A80-3C4D-4B5E-8F60-718293A4B5C6', email: 'test@zorlan.invalid' };

// What the tests read back: the return page's results, the bootstraps and the logouts, in order.
const record = { returns: [], bootstraps: [], logouts: 0, selectAccount: 0 };
let denyNext = false;
// The installation each grant was signed in from, as the authorization request named it.
const installations = new Map();

const server = http.createServer();
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address();
const issuer = `http://127.0.0.1:${port}`;

const provider = new Provider(issuer, {
  clients: [{
    client_id: 'zorlan-macos',
    application_type: 'native',
    token_endpoint_auth_method: 'none',
    // A native client's loopback address matches at any port.
    redirect_uris: ['http://127.0.0.1/oauth/callback'],
    grant_types: ['authorization_code', 'refresh_token'],
    response_types: ['code'],
  }],
  routes: { authorization: '/connect/authorize', token: '/connect/token' },
  scopes: ['openid', 'offline_access', 'zorlan.api'],
  extraParams: ['installation_id'],
  pkce: { required: () => true },
  // The client never asks for prompt=consent, which is what offline_access would take: every sign-in of a client
  // allowed the refresh grant gets a refresh token.
  issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
  rotateRefreshToken: true,
  cookies: { keys: ['zorlan-test-provider-cookie-key'] },
  features: { devInteractions: { enabled: false } },
  interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
  findAccount: async (ctx, sub) => (sub === account.id
    ? { accountId: sub, claims: async () => ({ sub, email: account.email }) }
    : undefined),
});
// Warnings about the development signing keys and the plain-http issuer are expected here.
provider.on('server_error', (ctx, error) => console.error('provider error:', error));

async function interaction(req, res) {
  const details = await provider.interactionDetails(req, res);
  if (denyNext) {
    denyNext = false;
    const result = { error: 'access_denied', error_description: 'The user declined.' };
    return provider.interactionFinished(req, res, result, { mergeWithLastSubmission: false });
  }
  if (details.prompt.name === 'login') {
    return provider.interactionFinished(req, res, { login: { accountId: account.id } },
                                        { mergeWithLastSubmission: false });
  }
  const grant = details.grantId
    ? await provider.Grant.find(details.grantId)
    : new provider.Grant({ accountId: details.session.accountId, clientId: details.params.client_id });
  const missing = details.prompt.details;
  if (missing.missingOIDCScope) grant.addOIDCScope(missing.missingOIDCScope.join(' '));
  if (missing.missingOIDCClaims) grant.addOIDCClaims(missing.missingOIDCClaims);
  for (const [indicator, scopes] of Object.entries(missing.missingResourceScopes ?? {}))
    grant.addResourceScope(indicator, scopes.join(' '));
  const grantId = await grant.save();
  installations.set(grantId, String(details.params.installation_id ?? ''));
  return provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
}

function json(res, status, value) {
  const body = value === undefined ? '' : JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
  res.end(body);
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

// The access token of a request's "Authorization: Bearer" header, if the provider issued it and it is still valid.
async function bearer(req) {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
  if (!match) return undefined;
  const token = await provider.AccessToken.find(match[1]);
  return token && !token.isExpired ? token : undefined;
}

async function api(req, res, path) {
  const token = await bearer(req);
  if (!token) return json(res, 401, { error: 'invalid_token' });
  if (req.method === 'GET' && path === '/api/v1/account')
    return json(res, 200, { accountId: token.accountId, email: account.email });
  if (req.method === 'POST' && path === '/api/v1/app/bootstrap') {
    let body;
    try {
      body = JSON.parse(await readBody(req));
    } catch {
      return json(res, 400, { error: 'invalid_request' });
    }
    record.bootstraps.push(body);
    return json(res, 200, {
      accountId: token.accountId, email: account.email, installationId: installations.get(token.grantId) ?? '',
    });
  }
  if (req.method === 'POST' && path === '/api/v1/auth/logout') {
    // Ends the whole sign-in: its refresh token is refused from now on.
    await Promise.all([provider.AccessToken.revokeByGrantId(token.grantId),
                       provider.RefreshToken.revokeByGrantId(token.grantId)]);
    const grant = await provider.Grant.find(token.grantId);
    if (grant) await grant.destroy();
    record.logouts += 1;
    res.writeHead(204).end();
    return undefined;
  }
  return json(res, 404, { error: 'not_found' });
}

const providerCallback = provider.callback();
server.on('request', async (req, res) => {
  const url = new URL(req.url, issuer);
  try {
    if (url.pathname.startsWith('/interaction/')) return await interaction(req, res);
    if (url.pathname.startsWith('/api/')) return await api(req, res, url.pathname);
    if (req.method === 'POST' && url.pathname === '/test/deny') {
      denyNext = true;
      return json(res, 204);
    }
    if (req.method === 'GET' && url.pathname === '/test/record') return json(res, 200, record);
    const returnPage = /^\/([A-Za-z-]+)\/app-connected$/.exec(url.pathname);
    if (req.method === 'GET' && returnPage) {
      record.returns.push({ culture: returnPage[1], result: url.searchParams.get('result') });
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end('<!doctype html><title>Zorlan</title>');
      return undefined;
    }
    // The real service lets the user choose another account; this one has a single account, so it only counts the
    // request (the provider itself refuses prompt values it does not know).
    if (url.pathname === '/connect/authorize' && url.searchParams.get('prompt') === 'select_account') {
      record.selectAccount += 1;
      url.searchParams.delete('prompt');
      req.url = url.pathname + url.search;
    }
    return providerCallback(req, res);
  } catch (error) {
    console.error('request failed:', error);
    if (!res.headersSent) json(res, 500, { error: 'server_error' });
    else res.end();
    return undefined;
  }
});

// The test that started the script ends it; a closed stdin (the test process gone) ends it too.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
console.log(`PORT ${port}`);
