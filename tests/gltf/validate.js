// Runs the Khronos glTF validator over each file named: prints every message it reports,
// and ends with status 1 when any is an error or a warning (infos and hints are only shown).
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function check(file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  const severity = ['error', 'warning', 'info', 'hint'];
  for (const m of issues.messages) console.log(`  ${severity[m.severity]} ${m.code} ${m.pointer || ''}: ${m.message}`);
  return issues.numErrors + issues.numWarnings === 0;
}

(async () => {
  let clean = true;
  for (const file of process.argv.slice(2)) clean = (await check(file)) && clean;
  process.exit(clean ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(2);
});
