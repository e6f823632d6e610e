import "./vendor-BBBB2222.js";
document.getElementById("root").textContent = "index";
