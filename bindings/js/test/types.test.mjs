// The declarations of every subpath, checked by TypeScript against a file
// that uses each as the README shows (test/types/usage.tsx), through the
// package's own exports map. The libraries' declarations are taken as they
// are (skipLibCheck), which keeps the check to seconds.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

test("tsc accepts the adapters as documented and refuses what is marked", () => {
    const tsc = fileURLToPath(new URL("../node_modules/typescript/bin/tsc", import.meta.url));
    const project = fileURLToPath(new URL("types", import.meta.url));
    const result = spawnSync(process.execPath, [tsc, "-p", project], { encoding: "utf8" });
    assert.equal(result.error, undefined);
    assert.equal(result.status, 0, result.stdout + result.stderr);
});
