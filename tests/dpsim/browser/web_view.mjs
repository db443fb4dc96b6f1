// SPDX-License-Identifier: Apache-2.0
// dpsim's page in a real browser: Debian's Chromium, headless, driven by playwright-core. The
// page must show a row for every slave with its state, follow the states as the master it
// starts once the page is up takes the slaves into Data_Exch, and put a slave off the bus with
// its "off" button.
//   node web_view.mjs URL DPSIM_OUTPUT SLAVE SCREENSHOT MASTER_LOG MASTER [ARGS...]
import {openSync, readFileSync} from "node:fs";
import {execFileSync, spawn} from "node:child_process";
import {chromium} from "playwright-core";

const [url, dpsimOutput, victim, screenshot, masterLog, ...masterCommand] = process.argv.slice(2);

// The browser on PATH, or the one CHROMIUM names: the test downloads none of its own.
function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

async function until(what, check, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const browser = await chromium.launch({
  executablePath: browserPath(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
let failed = false;
let master = null;
try {
  const page = await browser.newPage({viewport: {width: 1600, height: 400}});
  const plant = await (await fetch(`${url}api/plant`)).json();
  const names = plant.slaves.map((slave) => slave.name);
  await page.goto(url);
  const states = () => page.$$eval("tr[data-slave]", (rows) => Object.fromEntries(
      rows.map((row) => [row.dataset.slave, row.querySelector("[data-cell=state]").textContent])));

  // Every slave has its row, in station order, each with a state.
  const first = await until("a row for every slave", async () => {
    const shown = await states();
    return Object.keys(shown).length === names.length &&
           Object.values(shown).every((state) => state !== "") && shown;
  });
  const order = await page.$$eval("tr[data-slave]", (rows) => rows.map((r) => r.dataset.slave));
  if (order.join() !== names.join()) throw new Error(`rows ${order} for slaves ${names}`);
  if (Object.values(first).includes("Data_Exch")) throw new Error("Data_Exch with no master");
  const log = openSync(masterLog, "w");
  master = spawn(masterCommand[0], masterCommand.slice(1), {stdio: ["ignore", log, log]});
  // The master starts them all: the page follows without a reload.
  await until("every slave in Data_Exch", async () =>
      Object.values(await states()).every((state) => state === "Data_Exch"));
  console.log(`rows ${names.length} in station order, first ${JSON.stringify(first)}, ` +
              "then all in Data_Exch");
  // The bus from the capture: the master owns every slave, telegrams flow, the plot has points.
  await until("the master as every slave's owner", async () =>
      (await page.$$eval("[data-cell=owner]", (cells) => cells.map((c) => c.textContent)))
          .every((owner) => owner === "1"));
  await until("telegrams per second", async () =>
      Number(await page.textContent("#per_second")) > 0);
  await until("a few seconds of the poll cycle", async () =>
      (await (await fetch(`${url}api/plant`)).json()).bus.history
          .filter((second) => second.cycle_ms > 0).length >= 3, 10);

  // Another slave's replies come too late for the master, which asks again: the bus panel
  // counts the replies missed.
  const missedBefore = Number(await page.textContent("#missed"));
  await page.fill('tr[data-slave="scale"] input[data-verb="late"]', "300");
  await page.click('tr[data-slave="scale"] button[data-verb="late"]');
  await until("the late replies counted as missed", async () =>
      Number(await page.textContent("#missed")) >= missedBefore + 2, 10);
  await until("the fault shown", async () =>
      (await page.textContent('tr[data-slave="scale"] [data-cell=faults]')) === "late 300 ms");

  await page.click(`tr[data-slave="${victim}"] button[data-verb="off"]`);
  await until(`${victim} off the bus in the page`, async () => {
    const row = `tr[data-slave="${victim}"]`;
    const state = await page.textContent(`${row} [data-cell=state]`);
    const faults = await page.textContent(`${row} [data-cell=faults]`);
    return state !== "Data_Exch" && faults.includes("off");
  });
  await until(`${victim} off the bus in dpsim's output`, async () => {
    const lines = readFileSync(dpsimOutput, "utf8");
    return lines.includes(`${victim}: off: left the bus`) &&
           lines.includes(`${victim}: state Data_Exch -> `);
  }, 10);
  const message = await page.textContent("#message");
  if (!message.includes(`sent: off ${victim}`)) throw new Error(`the page says "${message}"`);
  await page.screenshot({path: screenshot, fullPage: true});
  console.log(`${victim} left Data_Exch; screenshot ${screenshot}`);
} catch (error) {
  console.log(`FAILED: ${error.message}`);
  failed = true;
} finally {
  await browser.close();
  if (master) master.kill();
}
process.exit(failed ? 1 : 0);
