// Both generated forms of the GNOME Shell extension parse as the shell reads
// them (a script for GNOME 42–44, an ES module for GNOME 45+), have the entry
// point their shell looks for, and answer every method of the D-Bus interface.
// Usage: gjs forms_test.js <build>/gnome-shell-extension <uuid> <interface.xml>
const {Gio, GLib} = imports.gi;

const [buildDir, uuid, xmlPath] = ARGV;
let failures = 0;
function check(ok, what) {
    print(`${ok ? 'ok' : 'FAIL'} ${what}`);
    if (!ok)
        failures++;
}
function read(path) {
    const [, bytes] = GLib.file_get_contents(path);
    return new TextDecoder().decode(bytes);
}

const xml = read(xmlPath);
const node = Gio.DBusNodeInfo.new_for_xml(xml);
const iface = node.interfaces[0];
const methods = iface.methods.map(m => m.name);
check(methods.length > 0, `${iface.name} has methods`);

function classMethods(program, className) {
    const names = [];
    for (const statement of program.body) {
        const decl = statement.type === 'ExportDeclaration' ? statement.declaration : statement;
        if (!decl || decl.type !== 'ClassStatement' || decl.id.name !== className)
            continue;
        for (const member of decl.body)
            names.push(member.name?.name ?? member.key?.name ?? member.name);
    }
    return names;
}

for (const [form, target] of [['legacy', 'script'], ['module', 'module']]) {
    const dir = `${buildDir}/${form}/${uuid}`;
    const text = read(`${dir}/extension.js`);
    let program = null;
    try {
        program = Reflect.parse(text, {target});
    } catch (e) {
        check(false, `${form}: parses as a ${target}: ${e}`);
        continue;
    }
    check(true, `${form}: parses as a ${target}`);
    if (form === 'legacy') {
        check(program.body.some(s => s.type === 'FunctionDeclaration' && s.id.name === 'init'),
            'legacy: defines init()');
    } else {
        const exported = program.body.find(s => s.type === 'ExportDeclaration' && s.isDefault);
        check(exported && exported.declaration.superClass?.name === 'Extension',
            'module: the default export extends Extension');
    }
    const members = classMethods(program, 'QuillbinBridge');
    for (const method of methods)
        check(members.includes(`${method}Async`), `${form}: answers ${method}`);

    const metadata = JSON.parse(read(`${dir}/metadata.json`));
    check(metadata.uuid === uuid, `${form}: metadata names ${uuid}`);
    const versions = metadata['shell-version'].map(Number);
    check(form === 'legacy' ? versions.every(v => v >= 42 && v <= 44) : versions.every(v => v >= 45),
        `${form}: metadata lists only its shells (${versions})`);
}
imports.system.exit(failures ? 1 : 0);
