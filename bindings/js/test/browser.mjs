// Debian's Chromium, headless, through puppeteer-core, for the tests that
// need a browser. CHROMIUM names the browser (by default /usr/bin/chromium).
import { readFileSync } from "node:fs";
import puppeteer from "puppeteer-core";

export function launch() {
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        // No network but the loopback, and no sandbox for root.
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update"],
    });
}

// A page of `browser` showing `html`, and the package's files, as
// package.json lists them, served beside it from a made-up origin: module
// scripts import each other, which a page from a file or a string cannot.
export async function packagePage(browser, html) {
    const page = await browser.newPage();
    const origin = "http://picturetext.test/";
    const packed = JSON.parse(readFileSync(new URL("../package.json", import.meta.url))).files;
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const name = request.url().slice(origin.length);
        if (!request.url().startsWith(origin)) {
            request.abort();
        } else if (name === "") {
            request.respond({ contentType: "text/html", body: html });
        } else if (!packed.includes(name)) {
            request.respond({ status: 404, body: "" });
        } else {
            request.respond({ contentType: "text/javascript",
                body: readFileSync(new URL(`../${name}`, import.meta.url), "utf8") });
        }
    });
    await page.goto(origin);
    return page;
}
