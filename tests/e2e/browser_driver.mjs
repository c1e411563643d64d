// Drives the station's control page in Debian's Chromium for the end-to-end
// test, one step at a time: the test writes one JSON request a line on stdin
// and reads one JSON answer a line on stdout, so it can look at the simulator
// between two clicks. Only loopback addresses are visited.
//
// Requests:
//   {"do": "open", "url": U, "user": N, "password": P}  a new browser context
//        with these Basic credentials, then the page: {"ok", "status", "title"}
//   {"do": "click", "button": CAPTION}  a click on the page's button and the
//        page the form submit loads: {"ok", "status", "url"}
//   {"do": "check", "radio": LABEL}     the radio button with that label
//   {"do": "back"}, {"do": "reload"}     the browser's Back and Reload, and
//        the page they load: {"ok", "status" (0 when none came from the
//        server), "url"}
//   {"do": "attack", "panel": URL, "user": N, "password": P}  serves a page
//        of another site on 127.0.0.2 that asks the panel at URL for a
//        command three ways (an image, a script's fetch, a form), opens it
//        in a new context holding the panel's credentials, and answers the
//        statuses the panel gave them, or "URL: error" for a request the
//        browser failed without showing its answer: {"ok", "statuses": [..]}
//   {"do": "quit"}                      closes the browser and ends
// A failed step answers {"ok": false, "error": TEXT}.

import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const kChromium = '/usr/bin/chromium';
const kStepTimeoutMs = 15000;

// A headless browser that talks to nothing but the pages it is sent to.
// playwright gives it a new empty profile (--user-data-dir) of its own and
// removes it when the browser closes.
const kChromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
  '--disable-extensions',
  '--no-default-browser-check',
  '--metrics-recording-only',
];

function answer(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

function requireLoopback(url) {
  const host = new URL(url).hostname;
  if (!/^127\.\d+\.\d+\.\d+$/.test(host) && host !== 'localhost')
    throw new Error(`refusing to visit ${url}: only loopback addresses are allowed`);
}

let browser = null;
let context = null;
let page = null;

async function open(request) {
  requireLoopback(request.url);
  if (context)
    await context.close();
  context = await browser.newContext({
    httpCredentials: { username: request.user ?? '', password: request.password ?? '' },
  });
  // Anything that is not the station on loopback is cut off.
  await context.route(url => !/^http:\/\/(127\.\d+\.\d+\.\d+|localhost)(:\d+)?\//.test(url.href),
    route => route.abort());
  page = await context.newPage();
  page.setDefaultTimeout(kStepTimeoutMs);
  const response = await page.goto(request.url, { waitUntil: 'load' });
  return { ok: true, status: response ? response.status() : 0, title: await page.title() };
}

function requirePage() {
  if (!page)
    throw new Error('no page is open');
}

async function click(request) {
  requirePage();
  // The buttons submit the form: the answer waits for the page it loads.
  const loaded = page.waitForResponse(r => r.request().isNavigationRequest() && r.request().frame() === page.mainFrame());
  await page.getByRole('button', { name: request.button, exact: true }).click();
  const response = await loaded;
  await page.waitForLoadState('load');
  return { ok: true, status: response.status(), url: page.url() };
}

async function navigate(request) {
  requirePage();
  const options = { waitUntil: 'load' };
  const response = request.do === 'back' ? await page.goBack(options) : await page.reload(options);
  return { ok: true, status: response ? response.status() : 0, url: page.url() };
}

async function check(request) {
  requirePage();
  await page.getByRole('radio', { name: request.radio, exact: true }).check();
  return { ok: true };
}

// Another site's page: three requests for commands the panel must refuse.
function attackPage(panel) {
  const command = code => `${panel}?id=1&speed=32&cmd=${code}`;
  return `<!DOCTYPE html><html><body>
<img src="${command(2)}">
<iframe name="sink"></iframe>
<form id="f" action="${panel}" method="get" target="sink">
<input name="id" value="1"><input name="speed" value="32"><input name="cmd" value="1"></form>
<script>
fetch(${JSON.stringify(command(4))}, { mode: 'no-cors', credentials: 'include' }).catch(() => {});
document.getElementById('f').submit();
</script></body></html>`;
}

async function attack(request) {
  requireLoopback(request.panel);
  const panelOrigin = new URL(request.panel).origin;
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(attackPage(request.panel));
  });
  await new Promise(resolve => server.listen(0, '127.0.0.2', resolve));
  const site = `http://127.0.0.2:${server.address().port}/`;
  const attacked = await browser.newContext({
    httpCredentials: { username: request.user ?? '', password: request.password ?? '' },
  });
  try {
    await attacked.route(url => !/^http:\/\/(127\.\d+\.\d+\.\d+|localhost)(:\d+)?\//.test(url.href),
      route => route.abort());
    // A request the browser gave up after its answer came (a blocked image,
    // an opaque fetch) still counts by that answer.
    const answered = new Map();
    attacked.on('response', response => {
      if (new URL(response.url()).origin === panelOrigin)
        answered.set(response.request(), response.status());
    });
    attacked.on('requestfailed', req => {
      if (new URL(req.url()).origin === panelOrigin && !answered.has(req))
        answered.set(req, `${req.url()}: ${req.failure()?.errorText}`);
    });
    const victim = await attacked.newPage();
    victim.setDefaultTimeout(kStepTimeoutMs);
    await victim.goto(site, { waitUntil: 'load' });
    const until = Date.now() + kStepTimeoutMs;
    while (answered.size < 3 && Date.now() < until)
      await new Promise(resolve => setTimeout(resolve, 50));
    // Late events of a request already counted change nothing.
    await new Promise(resolve => setTimeout(resolve, 200));
    return { ok: true, statuses: [...answered.values()] };
  } finally {
    await attacked.close();
    server.close();
  }
}

async function main() {
  browser = await chromium.launch({ executablePath: kChromium, headless: true, args: kChromiumArgs });
  answer({ ok: true, ready: true, version: browser.version() });

  const lines = createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim())
      continue;
    let request;
    try {
      request = JSON.parse(line);
    } catch (error) {
      answer({ ok: false, error: `not a JSON request: ${line}` });
      continue;
    }
    if (request.do === 'quit')
      break;
    try {
      if (request.do === 'open')
        answer(await open(request));
      else if (request.do === 'click')
        answer(await click(request));
      else if (request.do === 'check')
        answer(await check(request));
      else if (request.do === 'attack')
        answer(await attack(request));
      else if (request.do === 'back' || request.do === 'reload')
        answer(await navigate(request));
      else
        answer({ ok: false, error: `unknown request '${request.do}'` });
    } catch (error) {
      answer({ ok: false, error: String(error && error.message ? error.message : error) });
    }
  }
  await browser.close();
}

main().catch(async error => {
  answer({ ok: false, error: String(error && error.message ? error.message : error) });
  if (browser)
    await browser.close().catch(() => {});
  process.exitCode = 1;
});
