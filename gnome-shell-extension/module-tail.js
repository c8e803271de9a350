
export default class QuillbinExtension extends Extension {
    enable() {
        this._bridge = new QuillbinBridge();
        this._bridge.enable();
    }

    disable() {
        this._bridge.disable();
        this._bridge = null;
    }
}
