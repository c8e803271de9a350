
function init() {
    return new QuillbinBridge();
}
